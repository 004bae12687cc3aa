// The engine's status vectors of the place's faults, as the operator reads them.
#include "core/status.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace talvera::db;

namespace {

// A status vector as the engine makes it: an I/O error on a file with the
// system's reason, or a single code with a string.
QString faultOf(std::initializer_list<intptr_t> vector)
{
    Firebird::IStatus* status = fb::master()->getStatus();
    std::vector<intptr_t> v(vector);
    v.push_back(isc_arg_end);
    status->setErrors(v.data());
    const QString text = fb::placeFault(fb::readStatus(status));
    status->dispose();
    return text;
}

TEST(PlaceFaults, NameTheFileAndSayWhatToDo)
{
    const char* file = "/srv/talvera/VORQ.GDB";
    const auto io = [&](int error) {
        return faultOf({isc_arg_gds, isc_io_error, isc_arg_string, reinterpret_cast<intptr_t>("write"), isc_arg_string,
                        reinterpret_cast<intptr_t>(file), isc_arg_gds, isc_io_write_err, isc_arg_unix, error});
    };
    EXPECT_TRUE(io(ENOSPC).startsWith("Não há espaço livre no disco do arquivo /srv/talvera/VORQ.GDB"));
    EXPECT_EQ(io(EROFS), "O arquivo /srv/talvera/VORQ.GDB não pode ser gravado: ele, ou o disco em que está, aceita só "
                         "leitura; nada foi gravado. Peça ao administrador que devolva a permissão de gravação e "
                         "repita a operação.");
    EXPECT_TRUE(io(ENOENT).startsWith("O arquivo /srv/talvera/VORQ.GDB não existe mais (foi removido ou movido)"));
    EXPECT_EQ(faultOf({isc_arg_gds, isc_lock_dir_access, isc_arg_string, reinterpret_cast<intptr_t>("/run/talvera")}),
              "O diretório de travas do Firebird (/run/talvera) não existe ou não pode ser usado; nada foi gravado. "
              "Peça ao administrador que o recrie (reinstalar o programa o recria) e repita a operação.");
    EXPECT_TRUE(faultOf({isc_arg_gds, isc_read_only_database}).startsWith("O banco de dados está aberto somente para "
                                                                          "leitura"));
    // The same faults as a Windows engine or server reports them.
    const auto windows = [&](int error) {
        return faultOf({isc_arg_gds, isc_io_error, isc_arg_string, reinterpret_cast<intptr_t>("WriteFile"),
                        isc_arg_string, reinterpret_cast<intptr_t>(file), isc_arg_gds, isc_io_write_err,
                        isc_arg_win32, error});
    };
    EXPECT_TRUE(windows(112).startsWith("Não há espaço livre no disco do arquivo"));      // ERROR_DISK_FULL
    EXPECT_TRUE(windows(19).startsWith("O arquivo /srv/talvera/VORQ.GDB não pode ser gravado")); // ERROR_WRITE_PROTECT
    EXPECT_TRUE(windows(2).startsWith("O arquivo /srv/talvera/VORQ.GDB não existe mais"));  // ERROR_FILE_NOT_FOUND
    EXPECT_EQ(windows(38), QString()) << "a file that ends early is no database, not a fault of the disk";
    // Not a fault of the place: the engine's text stays the message.
    EXPECT_EQ(faultOf({isc_arg_gds, isc_no_dup, isc_arg_string, reinterpret_cast<intptr_t>("PK_X")}), QString());
}

} // namespace
