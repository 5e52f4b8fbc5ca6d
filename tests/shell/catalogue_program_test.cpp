// The catalogue through the real program, headless: descriptions stay with the
// picture they were typed for and are never lost, whatever happens to the
// directory, the catalogue file or the program. Each case runs in a folder of
// its own (`pictures`, the program's directory); scripts, dumps and output
// lie beside it.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/catalogue_file.h"
#include "tests/support/png_file.h"
#include "tests/support/run_program.h"

namespace {

using namespace test_support;
namespace fs = std::filesystem;

// The path of the program under test, given to the build as the KAVELO_BINARY macro.
const std::string Kavelo = KAVELO_BINARY;
// The text a record holds when nothing was typed, trailing blanks included; record descriptions
// are compared with it exactly as stored.
const std::string NoDescription = "No Description Available   ";

// Pads on the right with blanks. Text already as long as width comes back whole, never cut; for
// example, Padded("Beach", 32) is Beach plus 27 blanks.
std::string Padded(const std::string& text, size_t width) {
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

// One case's folders and the program runs in them.
class Place {
public:
    Place() : pictures_(root_.path() / "pictures") { fs::create_directory(pictures_); }

    const fs::path& Pictures() const { return pictures_; }
    // Files beside the pictures folder, so scripts, dumps and captured output never turn up in the
    // directory the program lists.
    fs::path Beside(const std::string& name) const { return root_.path() / name; }
    // A script line that makes the program write its text screen to that file.
    std::string Dump(const std::string& name) const {
        return "dump text " + Beside(name).string() + "\n";
    }
    std::string Shown(const std::string& name) const { return ReadFile(Beside(name)); }

    void Picture(const std::string& name, int width, int height = 10) const {
        WritePicture(pictures_ / name, width, height);
    }

    // Starts the program on `script` without waiting; its pid.
    int Start(const std::string& script) {
        // Each Start numbers its script and output file from runs_, so earlier runs' files stay
        // readable. Finish reads the file with the latest number, not one tied to the pid it waits
        // on.
        const auto scriptPath = Beside("script" + std::to_string(++runs_) + ".txt");
        WriteFile(scriptPath, script);
        // The program runs with no arguments in the pictures folder and takes its front end and
        // script from the environment; its output goes to the numbered file.
        return SpawnProgram(Kavelo, {}, pictures_,
                            {"KAVELO_FRONTEND=headless", "KAVELO_SCRIPT=" + scriptPath.string()},
                            Beside("output" + std::to_string(runs_) + ".txt"));
    }
    RunResult Finish(int pid) const {
        RunResult result;
        int status = 0;
        waitpid(pid, &status, 0);
        // exitCode is set only when the child exits normally; a run ended by a signal, as in the
        // kill case, leaves it as RunResult starts it.
        if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
        result.output = ReadFile(Beside("output" + std::to_string(runs_) + ".txt"));
        return result;
    }
    RunResult Run(const std::string& script) { return Finish(Start(script)); }
    // A run that must end as the user asked.
    void RunOk(const std::string& script) {
        const auto result = Run(script);
        // An ASSERT in this helper ends only RunOk, not the case that called it, so the case's
        // later checks still run after a failed run.
        ASSERT_EQ(result.exitCode, 0) << result.output;
    }

    std::string Catalogue() const { return ReadFile(pictures_ / "GIF.DTA"); }
    // The first record of that name (eight characters with the blanks).
    CatalogueRecord Record(const std::string& name) const {
        const auto catalogue = Catalogue();
        for (int k = 1; k <= 255; ++k) {
            auto record = ReadRecord(catalogue, k);
            if (record.name == Padded(name, 8)) return record;
        }
        return {};
    }
    std::string Description(const std::string& name) const { return Record(name).description; }
    // The temporary files of this program's writes: ".GIF.DTA.kavelo-XXXXXX".
    std::vector<fs::path> TemporaryFiles() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(pictures_)) {
            // Any entry whose name holds .kavelo- counts, whatever comes before or after it.
            if (entry.path().filename().string().find(".kavelo-") != std::string::npos)
                found.push_back(entry.path());
        }
        return found;
    }

private:
    // Declared before pictures_, so it is built first; the constructor builds pictures_ from
    // root_.path().
    TempDir root_;
    fs::path pictures_;
    int runs_ = 0;
};

// Info on picture `position`, `text` typed and entered, Info left.
std::string Describe(int position, const std::string& text) {
    // The Right presses walk on from the first picture: Describe(2, "Dog") gives key I, one key
    // Right, key Enter, type Dog, key Enter, key Esc.
    std::string script = "key I\n";
    for (int i = 1; i < position; ++i) script += "key Right\n";
    return script + "key Enter\ntype " + text + "\nkey Enter\nkey Esc\n";
}
// Every script begins with this Enter before any other key.
const std::string SignOn = "key Enter\n";

std::string Row(const std::string& dump, int row) {
    size_t start = 0;
    // Row 1 is the text before the first newline. Each further row starts one past the previous
    // newline, and the last row runs to the end of the dump.
    for (int r = 1; r < row; ++r) start = dump.find('\n', start) + 1;
    return dump.substr(start, dump.find('\n', start) - start);
}

// A named pipe as a dump: the program waits there until the test reads it, so
// the test can act between two of its steps.
struct Barrier {
    // The pipe must exist before the program reaches the dump line. Opening a FIFO to write blocks
    // until a reader opens it, which Release does by reading it to the end.
    explicit Barrier(const fs::path& path) : path(path) { mkfifo(path.c_str(), 0600); }
    void Release() const { ReadFile(path); }
    std::string Line() const { return "dump text " + path.string() + "\n"; }
    fs::path path;
};

struct Case {
    std::string name;
    std::function<void(Place&)> run;
};

// The loop in the last test gives each case a new Place of its own, so nothing carries over from
// one case to the next.
const Case Cases[] = {
    {"a file sorting before an aliased picture leaves its description alone",
     [](Place& p) {
         p.Picture("holiday-beach.gif", 20);
         // The beach, the only picture so far, is described while it is HOLIDA~1.
         p.RunOk(SignOn + Describe(1, "Beach"));
         // The alps sorts before the beach, yet the name file must keep HOLIDA~1 on the beach and
         // give the newcomer HOLIDA~2.
         p.Picture("holiday-alps.gif", 30);
         p.RunOk(SignOn + "key S\n" + p.Dump("list.txt"));
         EXPECT_EQ(p.Record("HOLIDA~1").width, 20);
         EXPECT_EQ(p.Description("HOLIDA~1"), Padded("Beach", 32));
         EXPECT_EQ(p.Record("HOLIDA~2").width, 30);
         EXPECT_EQ(p.Description("HOLIDA~2"), NoDescription);
         // The name file says which file each alias is; the list shows the real name.
         EXPECT_NE(ReadFile(p.Pictures() / "GIF.NAM").find("HOLIDA~1.GIF\tholiday-beach.gif\n"),
                   std::string::npos);
         // Row 25 of the list dump must show the beach's real name, padded to the 80-column row.
         EXPECT_EQ(Row(p.Shown("list.txt"), 25), Padded(" holiday-beach.gif", 80));
     }},
    {"case clash: the name linked first keeps it",
     [](Place& p) {
         p.Picture("dup.gif", 20);
         p.RunOk(SignOn + Describe(1, "Lower"));
         p.Picture("DUP.GIF", 30);
         // key Right moves the selection to the second listed picture before the dump, so row 25
         // shows DUP.GIF, now DUP~1.
         p.RunOk(SignOn + "key S\nkey Right\n" + p.Dump("list.txt"));
         EXPECT_EQ(p.Record("DUP").width, 20);
         EXPECT_EQ(p.Description("DUP"), Padded("Lower", 32));
         EXPECT_EQ(p.Record("DUP~1").width, 30);
         EXPECT_EQ(Row(p.Shown("list.txt"), 25), Padded(" DUP.GIF", 80));
     }},
    {"a catalogue copied without its name file puts no description on another picture",
     [](Place& p) {
         p.Picture("holiday-beach.gif", 20);
         p.RunOk(SignOn + Describe(1, "Beach"));
         // Removing GIF.NAM drops the link from HOLIDA~1 to the beach, so the next scan numbers
         // the aliases afresh.
         fs::remove(p.Pictures() / "GIF.NAM");
         p.Picture("holiday-alps.gif", 30);
         p.RunOk(SignOn);
         // The alps picture is HOLIDA~1 now; the beach's record is not its.
         EXPECT_EQ(p.Record("HOLIDA~1").width, 30);
         EXPECT_EQ(p.Description("HOLIDA~1"), NoDescription);
         EXPECT_EQ(p.Description("HOLIDA~2"), NoDescription);
         const auto catalogue = p.Catalogue();
         // The description must still sit somewhere in GIF.DTA, just not on a listed picture.
         EXPECT_NE(catalogue.find("Beach"), std::string::npos) << "kept among the left-overs";
     }},
    {"two programs saving different descriptions keep both",
     [](Place& p) {
         p.Picture("CAT.GIF", 20);
         p.Picture("DOG.GIF", 30);
         p.RunOk(SignOn);
         // The first has read the catalogue before the second saves.
         const Barrier scanned(p.Beside("scanned"));
         // The barrier exists before the first program starts, so that program stops right after
         // sign-on, with the catalogue already read.
         const int first = p.Start(SignOn + scanned.Line() + Describe(1, "Cat by one"));
         p.RunOk(SignOn + Describe(2, "Dog by two"));
         // Only now, after the second program has saved DOG, does the first go on to save CAT.
         // Both descriptions must survive, so the first save cannot simply write back what it read
         // at start.
         scanned.Release();
         const auto result = p.Finish(first);
         ASSERT_EQ(result.exitCode, 0) << result.output;
         EXPECT_EQ(p.Description("CAT"), Padded("Cat by one", 32));
         EXPECT_EQ(p.Description("DOG"), Padded("Dog by two", 32));
     }},
    {"Quit after a failed and then recovered save writes the description",
     [](Place& p) {
         p.Picture("CAT.GIF", 20);
         // A directory in GIF.DTA's place: every write fails (not a read-only folder).
         fs::create_directory(p.Pictures() / "GIF.DTA");
         // The pipe is made before Start, so the program stops at it after leaving Info with its
         // save already failed.
         const Barrier failed(p.Beside("failed"));
         // The script types a description, dumps the failure box, leaves Info, waits at the
         // barrier, then Quits and dumps the notice.
         const int pid = p.Start(SignOn + "key I\nkey Enter\ntype Saved late\nkey Enter\n" +
                                 p.Dump("box.txt") + "key Esc\nkey Esc\nkey Esc\n" + failed.Line() +
                                 "key Q\n" + p.Dump("notice.txt") + "key Esc\n");
         // The red box has been dumped: the save has failed; the program waits at the barrier.
         while (!fs::exists(p.Beside("box.txt")))
             std::this_thread::sleep_for(std::chrono::milliseconds(1));
         // The directory is removed only after box.txt appears and while the program waits at the
         // barrier, so the failed save has certainly happened first.
         fs::remove(p.Pictures() / "GIF.DTA");
         // With GIF.DTA writable again, Quit must retry the save and succeed.
         failed.Release();
         const auto result = p.Finish(pid);
         EXPECT_EQ(result.exitCode, 0) << result.output;
         EXPECT_NE(p.Shown("box.txt").find("Unable to write GIF.DTA."), std::string::npos);
         EXPECT_NE(p.Shown("notice.txt").find("Your descriptions are kept"), std::string::npos);
         EXPECT_EQ(p.Description("CAT"), Padded("Saved late", 32));
     }},
    {"Quit while the save still fails says so and ends on an error",
     [](Place& p) {
         p.Picture("CAT.GIF", 20);
         fs::create_directory(p.Pictures() / "GIF.DTA");
         // Here the directory stays in place, so the save on Quit fails too.
         const auto result = p.Run(SignOn +
                                   "key I\nkey Enter\ntype Never saved\nkey Enter\n"
                                   "key Esc\nkey Esc\nkey Esc\nkey Q\n" +
                                   p.Dump("notice.txt") + "key Esc\n");
         // Exit code 1 and the message on output both tell the user the typed description is lost.
         EXPECT_EQ(result.exitCode, 1);
         EXPECT_NE(result.output.find("descriptions typed could not be saved"), std::string::npos);
         EXPECT_NE(p.Shown("notice.txt").find("could not be saved"), std::string::npos);
     }},
    {"a read-only folder is listed and shown, Info says it cannot save, Quit ends with 0",
     [](Place& p) {
         p.Picture("CAT.GIF", 20);
         // No write permission at all is read-only for every user, root included.
         ::chmod(p.Pictures().c_str(), 0555);
         const auto result = p.Run(SignOn + p.Dump("menu.txt") + "key S\nkey Enter\ndump screen " +
                                   p.Beside("shown.png").string() +
                                   "\nkey Esc\nkey Esc\nkey I\nkey Enter\ntype Kept "
                                   "in memory\nkey Enter\n" +
                                   p.Dump("box.txt") + "key Esc\n" + p.Dump("info.txt") +
                                   "key Esc\nkey Q\n" + p.Dump("notice.txt") + "key Esc\n");
         ::chmod(p.Pictures().c_str(), 0755);
         // Write permission was restored just above, before any ASSERT here could return early, so
         // the temporary folder can still be removed.
         EXPECT_EQ(result.exitCode, 0) << result.output;
         EXPECT_NE(p.Shown("menu.txt").find("   1 GIF's"), std::string::npos);
         PngImage shown;
         ASSERT_TRUE(ReadPng(p.Beside("shown.png").string(), shown));
         EXPECT_EQ(shown.width, 320);
         EXPECT_NE(p.Shown("box.txt").find("GIF.DTA cannot be written here"), std::string::npos);
         EXPECT_NE(Row(p.Shown("info.txt"), 1).find("Kept in memory"), std::string::npos);
         EXPECT_NE(p.Shown("notice.txt").find("were not saved"), std::string::npos);
         // The folder must end holding CAT.GIF alone: no catalogue, name file or temporary file
         // was made.
         EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(p.Pictures()), {}),
                   std::vector<fs::path>{p.Pictures() / "CAT.GIF"});
     }},
    {"a GIF.DTA cut short keeps its whole records",
     [](Place& p) {
         p.Picture("CAT.GIF", 20);
         p.Picture("DOG.GIF", 30);
         p.RunOk(SignOn + Describe(2, "Dog"));
         // Resizing to 12000 bytes cuts GIF.DTA short. The next run must bring it back to full
         // size and keep DOG's record intact.
         fs::resize_file(p.Pictures() / "GIF.DTA", 12000);
         p.RunOk(SignOn);
         EXPECT_EQ(p.Catalogue().size(), CatalogueBytes);
         EXPECT_EQ(p.Description("DOG"), Padded("Dog", 32));
     }},
    {"a replaced file shows its true size",
     [](Place& p) {
         p.Picture("CAT.GIF", 20);
         p.RunOk(SignOn + Describe(1, "Cat"));
         // The same name now holds a 40 by 30 picture; the catalogue must not keep the 20 by 10 it
         // stored before.
         p.Picture("CAT.GIF", 40, 30);
         p.RunOk(SignOn + "key S\n" + p.Dump("list.txt"));
         EXPECT_EQ(Row(p.Shown("list.txt"), 1).substr(0, 18), " CAT      40 x 30 ");
         EXPECT_EQ(p.Record("CAT").width, 40);
         EXPECT_EQ(p.Record("CAT").height, 30);
     }},
    {"kill -9 during saves leaves the old or the new catalogue, and no temporary file a minute "
     "old after the next save",
     [](Place& p) {
         p.Picture("CAT.GIF", 20);
         p.RunOk(SignOn);
         std::string script = SignOn;
         // Three hundred saves in a row keep the program writing GIF.DTA at the moment it is
         // killed.
         for (int i = 0; i < 300; ++i) script += Describe(1, "Saved " + std::to_string(i));
         // Each delay kills the program at a different point in its saves; Finish reaps the killed
         // child before the catalogue is read.
         for (const int delay : {2, 5, 10, 20, 40}) {
             const int pid = p.Start(script);
             std::this_thread::sleep_for(std::chrono::milliseconds(delay));
             kill(pid, SIGKILL);
             p.Finish(pid);
             const auto catalogue = p.Catalogue();
             // After every kill, GIF.DTA must be full size, with CAT as its first record, holding
             // either the placeholder or one whole Saved description.
             ASSERT_EQ(catalogue.size(), CatalogueBytes) << delay;
             const auto cat = ReadRecord(catalogue, 1);
             EXPECT_EQ(cat.name, "CAT     ");
             EXPECT_TRUE(cat.description == NoDescription ||
                         cat.description.rfind("Saved ", 0) == 0)
                 << cat.description;
         }
         // What the killed writers left is removed once it is a minute old.
         for (const fs::path& left : p.TemporaryFiles()) {
             // Ageing each left-over file by two minutes puts it past the one-minute limit, so the
             // next save must remove it.
             fs::last_write_time(left, fs::last_write_time(left) - std::chrono::minutes(2));
         }
         p.RunOk(SignOn + Describe(1, "Last"));
         EXPECT_EQ(p.Description("CAT"), Padded("Last", 32));
         EXPECT_TRUE(p.TemporaryFiles().empty());
     }},
    {"a name file too large to read is said, and neither it nor the catalogue is written",
     [](Place& p) {
         p.Picture("holiday-beach.gif", 20);
         p.RunOk(SignOn + Describe(1, "Beach"));
         const fs::path nameFile = p.Pictures() / "GIF.NAM";
         const std::string names = ReadFile(nameFile);
         // Newlines fill the name file to exactly (16 << 20) + 1 = 16777217 bytes.
         WriteFile(nameFile, names + std::string((16 << 20) + 1 - names.size(), '\n'));
         const std::string tooLarge = ReadFile(nameFile);
         const std::string catalogue = p.Catalogue();
         // Without the name file's links the new picture comes first: HOLIDA~1.
         p.Picture("holiday-alps.gif", 30);
         // Both the scan and the typing after it must report that the name file is too large.
         p.RunOk(SignOn + p.Dump("scan.txt") + "key Esc\nkey I\nkey Enter\ntype Alps\nkey Enter\n" +
                 p.Dump("typed.txt") + "key Esc\nkey Esc\n");
         for (const char* dump : {"scan.txt", "typed.txt"})
             EXPECT_NE(p.Shown(dump).find("GIF.NAM is too large to read"), std::string::npos)
                 << p.Shown(dump);
         // EXPECT_TRUE prints no operands on failure, so a mismatch does not print a 16 MiB
         // string.
         EXPECT_TRUE(ReadFile(nameFile) == tooLarge);
         // The catalogue must be byte for byte as before, even though Alps was typed.
         EXPECT_EQ(p.Catalogue(), catalogue);
         // The catalogue printer also warns about the oversized name file, yet still exits with 0.
         const auto printed = RunProgram(Kavelo, {"--catalogue"}, p.Pictures(), {});
         EXPECT_EQ(printed.exitCode, 0);
         EXPECT_NE(printed.output.find("kavelo: GIF.NAM is too large to read\n"), std::string::npos)
             << printed.output;
         // Read again, it gives the beach its name and description back.
         WriteFile(nameFile, names);
         // With the original names back, the scan gives the beach HOLIDA~1 and its description
         // again.
         p.RunOk(SignOn);
         EXPECT_EQ(p.Record("HOLIDA~1").width, 20);
         EXPECT_EQ(p.Description("HOLIDA~1"), Padded("Beach", 32));
     }},
    {"the end of the script, like a closed window, keeps the description being typed",
     [](Place& p) {
         p.Picture("CAT.GIF", 20);
         // The script ends while Unfinished is still being typed, with no Enter after it.
         p.RunOk(SignOn + "key I\nkey Enter\ntype Unfinished\n");
         EXPECT_EQ(p.Description("CAT"), Padded("Unfinished", 32));
     }},
};

// ---- More pictures than GIF.DTA has room for ---------------------------------

using Descriptions = std::map<std::string, std::string>;  // by DOS name, blanks trimmed

// Removes trailing blanks only; leading blanks stay.
std::string Trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string Numbered(const std::string& letter, int i) {
    // Adding 1000 and dropping the first digit pads i to three digits: i = 7 gives 1007, then 007,
    // so P007. This holds for i from 0 to 999.
    const std::string digits = std::to_string(1000 + i).substr(1);
    return letter + digits;
}

// Info on the listed pictures from the first, in turn: each is described
// after its own name.
std::string DescribeInTurn(const std::vector<std::string>& names) {
    // Info opens on the first listed picture and each Right moves to the next, so names must be in
    // list order, starting from the first.
    std::string script = "key I\n";
    for (const std::string& name : names)
        script += "key Enter\ntype About " + name + "\nkey Enter\nkey Right\n";
    return script + "key Esc\n";
}

Descriptions Described(const std::vector<std::string>& names) {
    Descriptions described;
    for (const std::string& name : names) described[name] = "About " + name;
    return described;
}

// Every description GIF.DTA and GIF.DTX hold; a name held twice fails.
Descriptions KeptDescriptions(const Place& p) {
    // GIF.DTA followed by GIF.DTX is read as one run of fixed-size records numbered from 1.
    Descriptions kept;
    const fs::path overflow = p.Pictures() / "GIF.DTX";
    const std::string records =
        p.Catalogue() + (fs::exists(overflow) ? ReadFile(overflow) : std::string());
    EXPECT_EQ(records.size() % CatalogueRecordBytes, 0u);
    for (int k = 1; k <= int(records.size() / CatalogueRecordBytes); ++k) {
        const CatalogueRecord record = ReadRecord(records, k);
        // Empty names, names whose first byte is 0xFE and placeholder descriptions are not
        // counted.
        if (record.name.empty() || record.name[0] == '\xfe' || record.description == NoDescription)
            continue;
        // emplace returns false for a name already kept, so a description held twice fails the
        // test.
        EXPECT_TRUE(kept.emplace(Trimmed(record.name), Trimmed(record.description)).second)
            << record.name;
    }
    return kept;
}

// What `kavelo --catalogue` prints, by DOS name.
Descriptions Printed(const Place& p, size_t& lines) {
    // The catalogue printer runs in the pictures folder with no extra environment.
    const RunResult result = RunProgram(Kavelo, {"--catalogue"}, p.Pictures(), {});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    Descriptions printed;
    lines = 0;
    // lines counts every output line, including those not taken as descriptions.
    for (size_t at = 0; at < result.output.size(); ++lines) {
        const size_t end = result.output.find('\n', at);
        std::vector<std::string> fields;
        // The fields run from tab to tab, the last one up to the newline. For example, a line with
        // six fields, HOLIDA~1 second and Beach sixth, gives printed[HOLIDA~1] = Beach.
        for (size_t from = at; from <= end;) {
            const size_t tab = std::min(result.output.find('\t', from), end);
            fields.push_back(result.output.substr(from, tab - from));
            from = tab + 1;
        }
        // Only six-field lines count, and on them the placeholder appears without its trailing
        // blanks.
        if (fields.size() == 6 && fields[5] != "No Description Available")
            printed[fields[1]] = fields[5];
        at = end + 1;
    }
    return printed;
}

void MoveAll(const std::vector<std::string>& names, const fs::path& from, const fs::path& to) {
    for (const std::string& name : names) fs::rename(from / (name + ".GIF"), to / (name + ".GIF"));
}

TEST(CatalogueProgramTest, DescriptionsOfMoreThan254PicturesAreKept) {
    Place p;
    std::vector<std::string> first, added;
    for (int i = 0; i < 250; ++i) first.push_back(Numbered("P", i));
    for (int i = 0; i < 10; ++i) added.push_back(Numbered("A", i));
    std::vector<std::string> all = added;
    all.insert(all.end(), first.begin(), first.end());
    // Makes 250 pictures, P000 to P249, each described after its own name.
    for (const std::string& name : first) p.Picture(name + ".GIF", 10);
    p.RunOk(SignOn + DescribeInTurn(first));
    // Ten more, listed before the others: P244 to P249 are no longer listed.
    for (const std::string& name : added) p.Picture(name + ".GIF", 12);
    // The A names sort before the P names, so adding them pushes the last P pictures off the list.
    p.RunOk(SignOn + DescribeInTurn(added));
    EXPECT_EQ(p.Catalogue().size(), CatalogueBytes);
    // All 260 descriptions must still be held between GIF.DTA and GIF.DTX.
    EXPECT_EQ(KeptDescriptions(p), Described(all));
    size_t lines = 0;
    // The listed pictures are the first 254 by name: A000 to A009, then P000 to P243.
    const std::vector<std::string> listed(all.begin(), all.begin() + 254);
    EXPECT_EQ(Printed(p, lines), Described(listed));
    EXPECT_EQ(lines, 254u);

    // The ten go: P244 to P249 come back with their descriptions.
    fs::create_directory(p.Beside("away"));
    MoveAll(added, p.Pictures(), p.Beside("away"));
    // With the A pictures gone, End reaches P249, whose Info line must start with its size,
    // colours and kept description.
    p.RunOk(SignOn + "key I\nkey End\n" + p.Dump("last.txt") + "key Esc\n");
    EXPECT_EQ(
        Row(p.Shown("last.txt"), 1).rfind(" P249     10 x 10 in 16 colors.       About P249", 0),
        0u)
        << Row(p.Shown("last.txt"), 1);
    // The printer now lists all 250 P pictures, and no description is lost.
    EXPECT_EQ(Printed(p, lines), Described(first));
    EXPECT_EQ(KeptDescriptions(p), Described(all));

    // And come back.
    MoveAll(added, p.Beside("away"), p.Pictures());
    // Back in the folder, the A pictures push P244 to P249 off the list again, with their
    // descriptions still kept.
    p.RunOk(SignOn);
    EXPECT_EQ(Printed(p, lines), Described(listed));
    EXPECT_EQ(KeptDescriptions(p), Described(all));
}

TEST(CatalogueProgramTest, DescriptionsStayWithTheirPicturesAndAreNeverLost) {
    // Each case runs in a new Place, destroyed at the end of its turn. SCOPED_TRACE names the case
    // in any failure, and an ASSERT inside a case ends only that case's lambda.
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.name);
        Place place;
        c.run(place);
    }
}

}  // namespace
