// The bash completion of tavtool, loaded into bash as bash-completion loads
// it, completes subcommands, each subcommand's options and the choices of an
// option with a fixed set from the built tool's own --help, and leaves file
// names to bash everywhere else.
// Depends on: bash, the tavtool binary, data/completion/tavtool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "temp_dir.h"

namespace {

const std::string SCRIPT = std::string(TAV_SOURCE_DIR) + "/data/completion/tavtool";

// What the completion offers for the words typed after "tavtool" (the last
// one being completed), sorted, one a line.
std::string complete(const std::string& typed) {
    const std::string command = "bash --norc --noprofile -c 'source \"$0\" || exit 9\n"
                                "read -r -a words <<< \"$1\"\n"
                                "[[ $1 == *\" \" ]] && words+=(\"\")\n"
                                "COMP_WORDS=(\"$2\" \"${words[@]}\"); COMP_CWORD=${#words[@]}\n"
                                "_tavtool && printf \"%s\\n\" \"${COMPREPLY[@]}\" | sort' '" +
                                SCRIPT + "' '" + typed + "' " TAV_TAVTOOL_PATH;
    std::string output;
    EXPECT_EQ(run_command(command, &output), 0) << typed;
    return output;
}

TEST(Completion, CompletesFromTheToolsHelp) {
    struct Case {
        const char* typed;
        const char* offered;
    };
    const std::vector<Case> cases = {
        {"ch", "check\n"},
        {"p", "pack\npreview\n"},
        {"--v", "--version\n"},
        {"render x.dpk --no-", "--no-combiners\n--no-fbo\n--no-npot\n--no-vbo\n"},
        {"inspect --doc ", "demo\nloading\n"},
        {"textures x.dpk out --doc l", "loading\n"},
        {"capture x.dpk out.mp4 --me", "--measure\n"},
        {"font --first-m", "--first-material\n--first-model\n"},
        {"check --werror ", "\n"},      // files: bash's own completion
        {"render x.dpk --size ", "\n"},  // a value without a fixed set
    };
    for (const Case& c : cases) EXPECT_EQ(complete(c.typed), c.offered) << "tavtool " << c.typed;
}

TEST(Completion, RegistersForTavtoolWithFileNamesAsTheFallback) {
    std::string output;
    ASSERT_EQ(run_command("bash --norc --noprofile -c 'source \"$0\" && complete -p tavtool' '" + SCRIPT + "'",
                          &output),
              0);
    EXPECT_EQ(output, "complete -o default -F _tavtool tavtool\n");
}

}  // namespace
