// The strict parsers of a job's execute and command files: what the server
// module writes is taken, and every way of being something else is refused
// with a reason, since a refused job is set aside and never handed on.
#include "site/transport/job_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zeb::site {
namespace {

// Job 17 of site "mybbs1". The file names carry the first five characters, "mybbs", and then the
// number, so the 1 of the site name is not in "D.mybbs17".
constexpr char kExecute[] =
    "R annlee\nU annlee mybbs1\nF D.mybbs17\nI D.mybbs17\nC rmail bob@example.org\n";
// The data file has the job's own number, 17, the execute file the next one, 18; the latter
// changes its letter from D to X at the neighbour. Unlike the execute file, these lines end in CR
// LF.
constexpr char kCommand[] =
    "S D.mybbs17 D.mybbs17 annlee - 17 0666\r\nS D.mybbs18 X.mybbs18 annlee - 18 0666\r\n";

TEST(JobFiles, TheServersFilesAreTaken) {
  ExecuteFile execute;
  EXPECT_EQ(ParseExecuteFile(kExecute, 17, &execute), "");
  EXPECT_EQ(execute.netId, "annlee");
  EXPECT_EQ(execute.localSite, "mybbs1");
  EXPECT_EQ(execute.addresses, std::vector<std::string>{"bob@example.org"});
  // Needs the execute file parsed first: the expected text is built from its NetID and site and
  // compared as a whole.
  EXPECT_EQ(CheckCommandFile(kCommand, 17, execute), "");

  // A site name shorter than five characters is the prefix as a whole.
  ExecuteFile shortSite;
  EXPECT_EQ(ParseExecuteFile("R ann\nU ann bbs\nF D.bbs1\nI D.bbs1\nC rmail bob,\n", 1, &shortSite),
            "");
  // The comma stays part of the address here; the local delivery takes it off later.
  EXPECT_EQ(shortSite.addresses, std::vector<std::string>{"bob,"});
  // Job 1 gives the numbers 1 and 2, put straight behind the three-letter prefix.
  EXPECT_EQ(CheckCommandFile("S D.bbs1 D.bbs1 ann - 1 0666\r\nS D.bbs2 X.bbs2 ann - 2 0666\r\n", 1,
                             shortSite),
            "");

  // The BBS's user database gives many callers a NetID with a dot.
  ExecuteFile dotted;
  EXPECT_EQ(ParseExecuteFile("R john.smith\nU john.smith mybbs1\nF D.mybbs17\nI D.mybbs17\n"
                             "C rmail bob@example.org\n",
                             17, &dotted),
            "");
  EXPECT_EQ(dotted.netId, "john.smith");
}

TEST(JobFiles, EveryRecipientOfTheCommandLineIsTakenQuotedOrNot) {
  struct Case {
    const char* what;
    std::string lines;  // from line 5 on
    std::vector<std::string> addresses;
  };
  // In the second case the file holds a backslash and 047, octal for 39, the apostrophe. One such
  // character puts the whole line under Q, yet bob's address stays as it is because nothing in it
  // needs quoting.
  const Case cases[] = {
      {"three",
       "C rmail bob@example.org carl@example.net dora\n",
       {"bob@example.org", "carl@example.net", "dora"}},
      {"quoted",
       "Q\nC rmail bob@example.org o\\047brien@example.ie\n",
       {"bob@example.org", "o'brien@example.ie"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExecuteFile execute;
    EXPECT_EQ(ParseExecuteFile("R annlee\nU annlee mybbs1\nF D.mybbs17\nI D.mybbs17\n" + c.lines,
                               17, &execute),
              "");
    // Compares the unquoted addresses, their number and their order.
    EXPECT_EQ(execute.addresses, c.addresses);
  }
}

TEST(JobFiles, AnyOtherExecuteFileIsRefused) {
  struct Case {
    const char* what;
    // A std::string and not a C string, since one case holds a NUL byte that would end the latter.
    std::string text;
    const char* reason;  // the start of the reason
  };
  // The accepted file, from which some cases are made by one change, so that the change alone can
  // be the cause of the refusal.
  const std::string good = kExecute;
  const Case cases[] = {
      {"empty", "", "the execute file is not five lines"},
      {"Q in another place",
       "R annlee\nU annlee mybbs1\nQ\nF D.mybbs17\nI D.mybbs17\nC rmail b@x\n",
       "the execute file is not five lines"},
      {"a quoted address without three octal digits",
       "R annlee\nU annlee mybbs1\nF D.mybbs17\nI D.mybbs17\nQ\nC rmail b\\10@x\n",
       "the recipients \"b\\10@x\" are not written as the server writes them"},
      {"a quoted shell character",
       "R annlee\nU annlee mybbs1\nF D.mybbs17\nI D.mybbs17\nQ\nC rmail b\\073id@x\n",
       "the recipient \"b;id@x\" is not a plain mail address"},
      {"two blanks between addresses",
       "R annlee\nU annlee mybbs1\nF D.mybbs17\nI D.mybbs17\nC rmail a@x  b@y\n",
       "the recipients \"a@x  b@y\" are not written as the server writes them"},
      {"CR LF line ends",
       "R annlee\r\nU annlee mybbs1\r\nF D.mybbs17\r\nI D.mybbs17\r\nC rmail b@x\r\n",
       "line 1 is not"},
      {"the last line without LF", good.substr(0, good.size() - 1), "the execute file is not five"},
      {"a sixth line", good + "C rmail carl@example.org\n", "the execute file is not five"},
      {"lines in another order",
       "U annlee mybbs1\nR annlee\nF D.mybbs17\nI D.mybbs17\nC rmail bob@example.org\n",
       "line 1 is not"},
      {"a NetID with two dots in a row",
       "R ann..lee\nU ann..lee mybbs1\nF D.mybbs17\nI D.mybbs17\nC rmail b@x\n", "line 1 is not"},
      {"two blanks", "R  annlee\nU annlee mybbs1\nF D.mybbs17\nI D.mybbs17\nC rmail b@x\n",
       "line 1 is not"},
      {"another caller in U", "R annlee\nU bob mybbs1\nF D.mybbs17\nI D.mybbs17\nC rmail b@x\n",
       "line 2 does not name the NetID"},
      {"no site", "R annlee\nU annlee \nF D.mybbs17\nI D.mybbs17\nC rmail b@x\n",
       "line 2 does not name a UUCP site"},
      {"another job's data file",
       "R annlee\nU annlee mybbs1\nF D.mybbs20\nI D.mybbs20\nC rmail b@x\n",
       "line 3 is not \"F D.mybbs17\""},
      {"another site's prefix",
       "R annlee\nU annlee mybbs1\nF D.other17\nI D.other17\nC rmail b@x\n", "line 3 is not"},
      {"I differs from F", "R annlee\nU annlee mybbs1\nF D.mybbs17\nI D.mybbs18\nC rmail b@x\n",
       "line 4 is not"},
      {"another command", "R annlee\nU annlee mybbs1\nF D.mybbs17\nI D.mybbs17\nC sh -c id\n",
       "the last line is not \"C rmail"},
      {"no address", "R annlee\nU annlee mybbs1\nF D.mybbs17\nI D.mybbs17\nC rmail\n",
       "the last line is not \"C rmail"},
      {"a shell character",
       "R annlee\nU annlee mybbs1\nF D.mybbs17\nI D.mybbs17\nC rmail bob;id@example.org\n",
       "the recipient \"bob;id@example.org\" is not a plain mail address"},
      {"an option", "R annlee\nU annlee mybbs1\nF D.mybbs17\nI D.mybbs17\nC rmail -bs\n",
       "the recipient \"-bs\" is not a plain mail address"},
      // The server quotes a character only where it must and writes Q only
      // when one needs it (the first came from the job files' fuzz target).
      {"a '?' unquoted",
       "R annlee\nU annlee mybbs1\nF D.mybbs17\nI D.mybbs17\nC rmail bob@example.org cyI "
       "D.ki?gs2\n",
       "the recipients \"bob@example.org cyI D.ki?gs2\" are not written as the server writes"},
      {"a letter quoted",
       "R annlee\nU annlee mybbs1\nF D.mybbs17\nI D.mybbs17\nQ\nC rmail c\\141rl@x o\\047b@y\n",
       "the recipients \"c\\141rl@x o\\047b@y\" are not written as the server writes"},
      {"Q with nothing to quote",
       "R annlee\nU annlee mybbs1\nF D.mybbs17\nI D.mybbs17\nQ\nC rmail bob@example.org\n",
       "the recipients \"bob@example.org\" are not written as the server writes"},
      {"a NUL byte", good.substr(0, 10) + std::string(1, '\0') + good.substr(10), "line 2 is not"},
      {"oversize", good + std::string(kMaxJobFileSize, 'x') + "\n",
       "the execute file is longer than any job's"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExecuteFile execute;
    const std::string reason = ParseExecuteFile(c.text, 17, &execute);
    // rfind with position 0 matches at the very start only, so this is a "starts with" test; the
    // rest of the reason quotes the file and is left open.
    EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
  }
}

TEST(JobFiles, ACommandFileThatDoesNotListTheJobIsRefused) {
  ExecuteFile execute;
  // ASSERT, because with an execute file that was not taken, each command file below would be
  // refused for the wrong reason.
  ASSERT_EQ(ParseExecuteFile(kExecute, 17, &execute), "");
  const std::string good = kCommand;
  // Each text breaks one rule of the form. The one-line case keeps its CR LF, so the missing
  // second line is its one difference. The case with 20 and 21 is a sound command file in itself
  // and is refused because the job asked for is 17.
  const std::string cases[] = {
      "",
      good.substr(0, good.find('\n') + 1),  // one line
      "S D.mybbs17 D.mybbs17 annlee - 17 0666\nS D.mybbs18 X.mybbs18 annlee - 18 0666\n",  // LF
      "S D.mybbs17 D.mybbs17 bob - 17 0666\r\nS D.mybbs18 X.mybbs18 bob - 18 0666\r\n",    // user
      "S D.mybbs20 D.mybbs20 annlee - 20 0666\r\nS D.mybbs21 X.mybbs21 annlee - 21 0666\r\n",
      good + "S D.mybbs19 X.mybbs19 annlee - 19 0666\r\n",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    // The reason is the same for all, as the parser compares the whole text at once and does not
    // say which field differs.
    EXPECT_EQ(CheckCommandFile(text, 17, execute)
                  .rfind("the command file does not list this job's data and execute files", 0),
              0u);
  }
}

}  // namespace
}  // namespace zeb::site
