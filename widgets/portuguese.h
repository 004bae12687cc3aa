#pragma once
// Qt's own texts that the program's windows show (the standard buttons, the
// error box's "Detalhes"), in Portuguese whether or not Qt's translations are
// installed on the machine.

class QCoreApplication;

namespace talvera::widgets {

void installPortugueseTexts(QCoreApplication& app);

} // namespace talvera::widgets
