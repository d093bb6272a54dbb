/*
 * Runs command lines through run_command_line and judges them by the exit code and by the files
 * left on the test machine's drives. The first test chains built-in commands, where later ones
 * work on what earlier ones made, then tries failing ones. The second starts a script found
 * through the registry's path.
 */
#include "platform/interpreter.h"

#include <gmock/gmock.h>

#include "platform/registry.h"
#include "support/machine.h"

namespace qv::test {
namespace {

using platform::run_command_line;
using testing::ElementsAre;

TEST(interpreter, works_on_files_with_its_own_commands) {
    for (const char* line :
         {"md \"a dir\" gone", "@ECHO \"one > two\" >a.txt", ">>a.txt echo $(three);`x`",
          "echo b>b.txt", "copy /b a.txt + b.txt+b.txt joined>nul", "copy *.txt \"a dir\" >nul",
          "ren \"a dir\\b.txt\" c", "del *.txt", "rd gone", "type \"a dir\\c\" >>joined", ""})
        EXPECT_EQ(run_command_line(line), 0) << line;
    EXPECT_THAT(this_machine().list("C:\\"), ElementsAre("a dir", "joined"));
    EXPECT_THAT(this_machine().list("C:\\a dir"), ElementsAre("a.txt", "c"));
    // The quoted > stays text, and the space before the redirection is kept. Two of the three b
    // lines come from naming b.txt twice in the copy, the third from type.
    const std::string joined = "\"one > two\" \r\n$(three);`x`\r\nb\r\nb\r\nb\r\n";
    EXPECT_EQ(this_machine().read("C:\\joined"), joined);

    for (const char* line :
         {"copy joined+absent joined", "copy joined joined", "copy", "copy joined a b",
          "ren joined \"a dir\"", "rd \"a dir\"", "del", "type <absent", "echo >", "ls", "/bin/ls"})
        EXPECT_EQ(run_command_line(line), 1) << line;
    EXPECT_EQ(this_machine().read("C:\\joined"), joined);
}

TEST(interpreter, runs_a_program_from_the_path_with_its_redirections) {
    platform::write_registry(platform::system_environment_key, "path", "C:\\none;C:\\bin");
    this_machine().write("C:\\bin\\Tool.exe", "#!/bin/sh\necho \"[$1]\"; cat; exit $2\n");
    this_machine().write("C:\\in", "input\n");
    this_machine().write("C:\\log", "before\n");
    // Exit code 7 is the script's own $2.
    EXPECT_EQ(run_command_line("tool \"a b\" 7 <in >>log"), 7);
    EXPECT_EQ(this_machine().read("C:\\log"), "before\n[a b]\ninput\n");
}

}  // namespace
}  // namespace qv::test
