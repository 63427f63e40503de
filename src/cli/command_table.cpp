#include <array>

#include "cli/command.h"
#include "cli/commands.h"
#include "discovery/discovery_settings.h"

namespace pellmoor::cli {
namespace {

// Column where a summary or an explanation starts in --help.
constexpr std::string_view INDENT = "               ";

constexpr auto COMMANDS = std::to_array<Command>({
    {"status", "status FILE [--json]", "creator rows, link and result columns, rows done and to do",
     "Reads a creator CSV as a run would and says what it found; changes nothing.\n"
     "\n"
     "Options:\n"
     "  --json   print {\"header\", \"rows\", \"link_index\", \"email_index\"} on one\n"
     "           line instead: every cell as loaded, columns counted from 0\n"
     "\n"
     "Output:\n"
     "  standard output: the summary, or the JSON\n"
     "  standard error:  why the file could not be read\n"
     "\n"
     "Exit status:\n"
     "  0  the file was read\n"
     "  2  a usage error, or the file could not be read\n",
     run_status_command, true, 2, "Could not open this CSV: "},
    {"scrape", "scrape FILE [OPTIONS]", "look up the creators of a CSV, saving after every row",
     "Looks up the creators in the rows of FILE and writes each result into FILE\n"
     "as soon as it is found, as the window's Start does. Rows with a result are\n"
     "skipped; rows whose result begins with \"Error\" are looked up again. Ctrl-C\n"
     "stops after the row in progress; a second Ctrl-C ends at once, after any\n"
     "save in flight.\n"
     "\n"
     "Options:\n"
     "  --start-row N      first CSV row to look up; the header is row 1 (default 2)\n"
     "  --end-row N        last CSV row to look up (default: the last one)\n"
     "  --follow-bio-link  also read the link in bio of a profile without an\n"
     "                     address; adds the \"Bio Link\" and \"Email Source\" columns\n"
     "  --check-domains    check through DNS that the domain of each address found\n"
     "                     receives mail, within the pause between rows; adds the\n"
     "                     \"Email Domain\" column (see check-domains)\n"
     "  --when-blocked=HOW what to do once the service turns 3 rows in a row away\n"
     "                     (HTTP 429 or 403, its firewall page, its log-in page):\n"
     "                     wait (the default) waits 5, then 15, then 30 minutes\n"
     "                     before the next row and ends the run when it is still\n"
     "                     limited; wait:DURATIONS waits as listed (wait:2s,3m);\n"
     "                     stop ends the run at once\n"
     "\n"
     "Output:\n"
     "  standard output: the activity log, one line per event\n"
     "  standard error:  the progress line (redrawn in place on a terminal), its\n"
     "                   final state at the end, and why a run could not start\n"
     "\n"
     "Exit status:\n"
     "  0    the run finished, or was stopped by Ctrl-C\n"
     "  1    the run failed or could not save; the last log line says why\n"
     "  2    a usage error, or the run could not start (a start row beyond the\n"
     "       data included); the reason is printed\n"
     "  3    the run ended because the service kept limiting requests\n"
     "  130  ended by a second Ctrl-C\n",
     run_scrape_command, true},
    {"export", "export FILE OUT [--only-deliverable]",
     "write the distinct e-mails found in FILE to the new CSV OUT",
     "Writes one row per distinct address in FILE (letter case ignored) to OUT:\n"
     "Username, Email, Profile Link, and Email Source when FILE has that column.\n"
     "An existing OUT is replaced; FILE itself is refused as OUT.\n"
     "\n"
     "Options:\n"
     "  --only-deliverable  leave out the addresses whose \"Email Domain\" cell says\n"
     "                      \"no such domain\", \"no mail server\" or \"refuses mail\";\n"
     "                      addresses not checked, or checked without an answer,\n"
     "                      are kept\n"
     "\n"
     "Output:\n"
     "  standard output: Exported N e-mails to OUT\n"
     "  standard error:  why the export failed\n"
     "\n"
     "Exit status:\n"
     "  0  OUT was written\n"
     "  1  FILE could not be read or OUT could not be written\n"
     "  2  a usage error\n",
     run_export_command, true},
    {"check-domains", "check-domains FILE", "check that the domains of the e-mails in FILE receive mail",
     "Checks through DNS the mail domain of every address in FILE, up to 8\n"
     "domains at a time and each domain once, and writes the verdict of each\n"
     "row into its \"Email Domain\" column (added after the result columns when\n"
     "FILE lacks it) in one save, as a run saves; rows without an address get an\n"
     "empty cell. A verdict is on the domain, not the mailbox: \"receives mail\",\n"
     "\"refuses mail\", \"no such domain\", \"no mail server\" or \"not checked\"\n"
     "(no answer), then a hint such as \"gmail.com?\" when the domain is one typo\n"
     "from a webmail domain. A change that another program saves during the check\n"
     "is kept: the verdicts are written into the file as it is then. Another run\n"
     "on FILE is refused, as scrape refuses it. Ctrl-C stops without saving; a\n"
     "second Ctrl-C ends at once.\n"
     "\n"
     "Output:\n"
     "  standard output: the log lines, then Checked N addresses at N domains:\n"
     "                   N receive mail, N undeliverable, N not checked; N typo\n"
     "                   hints.\n"
     "  standard error:  why the check could not start or failed\n"
     "\n"
     "Exit status:\n"
     "  0    the column was written, FILE holds no address, or Ctrl-C stopped it\n"
     "  1    FILE could not be read or saved, or another program kept changing\n"
     "       it or held it open; the last line says why\n"
     "  2    a usage error, or the check could not start (the reason is printed)\n"
     "  130  ended by a second Ctrl-C\n",
     run_check_domains_command, true},
    {"email", "email [FILE]", "print the first contact address in FILE or standard input",
     "Reads a bio or any other UTF-8 text from FILE (none or -: standard input)\n"
     "and prints the address a lookup would take from it.\n"
     "\n"
     "Output:\n"
     "  standard output: the address\n"
     "  standard error:  why the text could not be read\n"
     "\n"
     "Exit status:\n"
     "  0  an address was found\n"
     "  1  the text holds no address\n"
     "  2  a usage error, or the text could not be read or is not UTF-8\n",
     run_email_command, false, 2},
    {"lookup", "lookup [--follow-bio-link] [--check-domain] [--json] LINK",
     "look up one profile link and print the result a run would store",
     "Fetches one public profile page and prints what a run would write into the\n"
     "result column: an address, \"-\", \"Need Log In\" or \"Error Fetching\".\n"
     "\n"
     "Options:\n"
     "  --follow-bio-link  read the link in bio of a profile without an address\n"
     "  --check-domain     check the address's mail domain through DNS and print, on\n"
     "                     a line of its own, what a run would write into the\n"
     "                     \"Email Domain\" column (\"receives mail\", ...)\n"
     "  --json             print {\"result\", \"email_source\", \"bio_link\", \"reason\"}\n"
     "                     on one line, with \"email_domain\" for --check-domain\n"
     "\n"
     "Output:\n"
     "  standard output: the result and the domain's verdict, or the JSON\n"
     "  standard error:  what --follow-bio-link did with the link in bio\n"
     "\n"
     "Exit status:\n"
     "  0  a result was printed, \"Error Fetching\" included\n"
     "  1  the HTTP library could not be loaded\n"
     "  2  a usage error\n",
     run_lookup_command},
    {"bookmarklet", "bookmarklet", "print the export bookmarklet, one line to paste into a bookmark",
     "Prints the code that Bookmarklet setup shows in the window: one line that\n"
     "begins with \"javascript:\".\n"
     "\n"
     "Output:\n"
     "  standard output: the bookmarklet\n"
     "\n"
     "Exit status:\n"
     "  0  it was printed\n"
     "  1  standard output could not be written\n"
     "  2  a usage error\n",
     run_bookmarklet_command},
    {"update-check", "update-check", "look once for a newer release and print the result",
     "Fetches the release manifest once, as the window does shortly after it\n"
     "opens. A build from a working copy makes no request and says so.\n"
     "\n"
     "Output:\n"
     "  standard output: [Update available] Pellmoor VERSION is available: URL\n"
     "                   or [Update check unavailable] and the reason,\n"
     "                   or nothing when this is the newest release\n"
     "\n"
     "Exit status:\n"
     "  0  the check ran, whatever it found\n"
     "  2  a usage error\n",
     run_update_check_command},
});

}  // namespace

// Callers may keep the span and references to its entries for as long as the program runs: the
// array is a constant with static storage, and its string views point to literals.
std::span<const Command> commands() {
  return COMMANDS;
}

// Serves both a plain --help and the errors where no command is known, such as a missing or
// misspelled name; main prints its message first in that case and returns the usage status.
void print_usage(std::ostream& out) {
  out << "Usage: pellmoor-cli COMMAND [ARGS]\n\nCommands:\n";
  for (const Command& command : COMMANDS) {
    // The name is not printed separately, so each usage text has to begin with it. The summary
    // goes on a line of its own because a usage such as "lookup [--follow-bio-link] [--json] LINK"
    // runs past the column where summaries start.
    out << "  " << command.usage << '\n' << INDENT << command.summary << '\n';
  }
  // The spaces after --help and --version are typed out to end at the width of INDENT: 2 + 6 + 7
  // and 2 + 9 + 4 both make 15. A wider INDENT needs them widened too. The variable's name comes
  // from the discovery settings, so the help follows when it is renamed there.
  out << "  COMMAND --help\n"
      << INDENT << "show a command's options, output and exit status\n"
      << "  --help       show this help\n"
         "  --version    show the build's version\n"
         "\nEnvironment:\n"
         "  "
      << discovery::ALLOW_PRIVATE_BIO_LINKS_VARIABLE << "=1\n"
      << INDENT << "let links in bio reach loopback and private network addresses;\n"
      << INDENT << "meant only for testing against a local site\n";
}

// Main calls this when --help or -h stands anywhere after the command's name, before the command
// runs, so "status FILE --help" never opens FILE. Nothing is written after the details, which
// therefore have to end with their own line break.
void print_command_help(const Command& command, std::ostream& out) {
  out << "Usage: pellmoor-cli " << command.usage << "\n\n" << command.details;
}

// Main calls this when the command throws UsageError. It stays at two lines and leaves the details
// to --help; for export they are "Usage: pellmoor-cli export FILE OUT" and "Run 'pellmoor-cli
// export --help' for more."
void print_usage_error(const Command& command, std::ostream& out) {
  out << "Usage: pellmoor-cli " << command.usage << "\nRun 'pellmoor-cli " << command.name
      << " --help' for more.\n";
}

}  // namespace pellmoor::cli
