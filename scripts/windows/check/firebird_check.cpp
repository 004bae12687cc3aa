// Creates a database in the directory given with the embedded engine and upper-cases an
// accented text, which takes fbintl and ICU. Exit status 0 when the answer is right.
#include <firebird/Interface.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace Firebird;

namespace {

// Formats the exception's status into a fixed 1024-byte buffer, cut short if it is longer, and
// writes it to stderr.
void printStatus(IMaster* master, const FbException& e)
{
    char text[1024];
    master->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
    std::fprintf(stderr, "firebird_check: %s\n", text);
}

} // namespace

int main(int argc, char** argv)
{
    // Status 2 marks a usage error, apart from 1 for a failed check.
    if (argc != 2) {
        std::fprintf(stderr, "usage: firebird_check DIRECTORY\n");
        return 2;
    }
    // The backslash separator ties the path to Windows. The file is created here and dropped
    // before the end.
    const std::string path = std::string(argv[1]) + "\\check.fdb";
    const char* const expected = "S\xC3\x83O PAULO";   // SÃO PAULO

    IMaster* master = fb_get_master_interface();
    // The version is printed as the value above the low byte, then the low byte: 1280 prints 5.0.
    std::printf("client version: %d.%d\n", master->getUtilInterface()->getClientVersion() >> 8,
                master->getUtilInterface()->getClientVersion() & 0xFF);
    // The wrapper throws FbException on any error status, so the calls in the try block need no
    // checks of their own.
    ThrowStatusWrapper status(master->getStatus());
    IProvider* provider = master->getDispatcher();
    IXpbBuilder* dpb = nullptr;
    IAttachment* attachment = nullptr;
    ITransaction* transaction = nullptr;
    IResultSet* cursor = nullptr;
    IMessageMetadata* metadata = nullptr;
    // Stays 1 if the fetch returns no row.
    int result = 1;
    try {
        dpb = master->getUtilInterface()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
        dpb->insertInt(&status, isc_dpb_sql_dialect, 3);
        // The database and the connection both use UTF8, so the literal's bytes reach upper() and
        // come back unconverted.
        dpb->insertString(&status, isc_dpb_set_db_charset, "UTF8");
        dpb->insertString(&status, isc_dpb_lc_ctype, "UTF8");
        attachment = provider->createDatabase(&status, path.c_str(), dpb->getBufferLength(&status),
                                              dpb->getBuffer(&status));
        transaction = attachment->startTransaction(&status, 0, nullptr);
        // SQL_DIALECT_V6 matches the dialect 3 set in the parameter block.
        cursor = attachment->openCursor(&status, transaction, 0,
                                        "select upper('s\xC3\xA3o paulo') from rdb$database",
                                        SQL_DIALECT_V6, nullptr, nullptr, nullptr, nullptr, 0);
        metadata = cursor->getMetadata(&status);
        // Sized for the whole output message; the column's offset below indexes into it.
        std::vector<unsigned char> row(metadata->getMessageLength(&status));
        if (cursor->fetchNext(&status, row.data()) == IStatus::RESULT_OK) {
            // Clearing bit 0 drops the nullable flag, so a nullable column still matches the type
            // names.
            const unsigned type = metadata->getType(&status, 0) & ~1u;
            const unsigned offset = metadata->getOffset(&status, 0);
            std::string text;
            if (type == SQL_VARYING) {
                unsigned short length;
                // A VARYING value is a 2-byte length followed by its bytes. memcpy avoids an
                // unaligned read.
                std::memcpy(&length, row.data() + offset, sizeof length);
                text.assign(reinterpret_cast<const char*>(row.data() + offset + 2), length);
            } else if (type == SQL_TEXT) {
                text.assign(reinterpret_cast<const char*>(row.data() + offset),
                            metadata->getLength(&status, 0));
                // CHAR is blank-padded to its declared length. If the value is all blanks, npos +
                // 1 wraps to 0 and the whole string is erased.
                text.erase(text.find_last_not_of(' ') + 1);
            }
            std::printf("upper: %s\n", text.c_str());
            result = text == expected ? 0 : 1;
        }
        // Each handle is nulled once its closing call succeeds, so the clean-up below only
        // releases what an exception left behind.
        cursor->close(&status);
        cursor = nullptr;
        transaction->commit(&status);
        transaction = nullptr;
        attachment->dropDatabase(&status);
        attachment = nullptr;
    } catch (const FbException& e) {
        printStatus(master, e);
        result = 1;
    }
    // metadata is never nulled above, so it is released here whenever it was obtained.
    if (metadata)
        metadata->release();
    if (cursor)
        cursor->release();
    if (transaction)
        transaction->release();
    if (attachment)
        attachment->release();
    if (dpb)
        dpb->dispose();
    // The engine's threads end before the process does.
    try {
        // Has its own try block, so a failed shutdown still marks the check failed and the
        // provider is still released.
        provider->shutdown(&status, 0, fb_shutrsn_app_stopped);
    } catch (const FbException& e) {
        printStatus(master, e);
        result = 1;
    }
    provider->release();
    std::fflush(stdout);
    return result;
}
