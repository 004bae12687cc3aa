/*
 * Records each message call as a Shown entry in m_shown, in call order, and answers question()
 * from the m_answers queue, giving No once the queue is empty. ScriptedMessagesScope installs a
 * fresh instance through setMessages, keeps a raw pointer to reach it while the service owns it,
 * and hands the previous service back when the scope ends.
 */
#include "widgets/scriptedmessages.h"

namespace talvera::widgets {

void ScriptedMessages::information(const QString& text)
{
    m_shown.push_back({Kind::Information, text});
}

void ScriptedMessages::summary(const QString& text, const QString& informativeText)
{
    m_shown.push_back({Kind::Information, text, informativeText});
}

bool ScriptedMessages::question(const QString& text)
{
    m_shown.push_back({Kind::Question, text});
    // The hook runs after the question is recorded and before an answer is taken, so it already
    // finds the question in shown().
    if (whileAsking)
        whileAsking(text);
    if (m_answers.empty())
        return false;
    const bool yes = m_answers.front();
    m_answers.pop_front();
    return yes;
}

void ScriptedMessages::error(const QString& text, const QString& details)
{
    m_shown.push_back({Kind::Error, text, {}, details});
}

QStringList ScriptedMessages::texts(Kind kind) const
{
    QStringList result;
    for (const Shown& message : m_shown) {
        if (message.kind == kind)
            result.append(message.text);
    }
    return result;
}

void ScriptedMessages::clear()
{
    m_shown.clear();
    m_answers.clear();
}

ScriptedMessagesScope::ScriptedMessagesScope()
{
    auto scripted = std::make_unique<ScriptedMessages>();
    m_scripted = scripted.get();
    m_previous = setMessages(std::move(scripted));
}

ScriptedMessagesScope::~ScriptedMessagesScope()
{
    // Putting the previous service back also destroys the scripted one, so m_scripted must not be
    // used after the scope ends.
    setMessages(std::move(m_previous));
}

} // namespace talvera::widgets
