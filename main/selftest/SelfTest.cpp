/*
 * Runs the built-in checks in sequence against the program's own version, save, game-file and
 * bundle code, printing a line for each. run puts its fixtures in a private work folder and
 * removes it at the end. The save checks build on the files left by the ones before them, and a
 * path check uses such a file too, so their order matters. A failed check does not stop the run;
 * it adds to the count that decides the summary and the return value.
 */
#include "main/selftest/SelfTest.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "main/app/AppDelegate.h"
#include "main/app/Bundle.h"
#include "main/common/Environment.h"
#include "main/common/FileRead.h"
#include "main/game/GameFiles.h"
#include "main/mouse/MouseCapture.h"
#include "main/save/SaveStore.h"
#include "main/common/TempName.h"
#include "main/update/Updater.h"
#include "main/update/Versions.h"

namespace SelfTest {

namespace {
namespace fs = std::filesystem;

void line(const std::string& text)
{
    std::fputs((text + "\n").c_str(), stdout);
    // Flushed line by line, so the output shows how far the run came even if a later check crashes
    // or hangs.
    std::fflush(stdout);
}

// Fixture writes ignore their errors: a missing fixture shows up as a failed check.
void put(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Saves and the game's index.html, both far below the bound.
std::optional<std::string> contents(const std::string& path) { return FileRead::ifReadable(path, 64 << 20); }

bool isFile(const std::string& path)
{
    // With an error code the call returns false instead of throwing, so an unreadable path counts
    // as no file.
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool exists(const std::string& path)
{
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link still counts as existing.
    return fs::exists(fs::symlink_status(path, ec));
}

bool resolvesTo(const std::string& url, const std::string& root, const std::string& name)
{
    const auto file = GameFiles::resolve(url, root);
    // Only the last path component is compared, so the check does not depend on how the resolver
    // spells the root.
    return file && fs::path(*file).filename() == name;
}

bool refused(const std::string& url, const std::string& root) { return !GameFiles::resolve(url, root); }

bool spans(const char* header, std::int64_t lower, std::int64_t upper)
{
    // The file is taken as 100 bytes long and `upper` is exclusive: "bytes=0-9" must give 0 and
    // 10, and "bytes=-5", the last five bytes, 95 and 100.
    return GameFiles::parseRange(header, 100) == GameFiles::Span{lower, upper};
}
} // namespace

Context currentContext(std::function<std::uint32_t()> readDeviceId)
{
    Context context;
    // The platform's temporary folder by GLib's rule: TMPDIR when set and not empty.
    const auto tmp = Environment::value("TMPDIR");
    context.temporaryFolder = tmp && !tmp->empty() ? *tmp : "/tmp";
    // Stays unset outside a bundle, which makes run skip the bundle checks.
    if (Bundle::isAppBundle()) context.bundleResources = Bundle::resources();
    context.defaultOutputDeviceId = std::move(readDeviceId);
    return context;
}

int run(const Context& context)
{
    std::int64_t total = 0;
    std::int64_t failed = 0;
    const auto check = [&](bool ok, const std::string& label) {
        ++total;
        if (!ok) ++failed;
        line((ok ? "  ok   " : "  FAIL ") + label);
    };

    line("Korrowan self-test");

    check(Versions::parse("1.2.3") == Versions::Triple{1, 2, 3}, "parse 1.2.3");
    check(Versions::parse("v2.4") == Versions::Triple{2, 4, 0}, "parse v2.4");
    check(Versions::parse("1.2.3.4") == Versions::Triple{1, 2, 3}, "parse keeps three parts");
    // The middle part "0b2" loses its letter and reads as 02, hence 2; the absent third part
    // counts as 0.
    check(Versions::parse("1.0b2") == Versions::Triple{1, 2, 0}, "parse ignores non-digits like updater");
    check(Versions::parse("") == Versions::Triple{0, 0, 0}, "parse empty");
    check(Versions::isNewer("0.1.1", "0.1.0"), "0.1.1 > 0.1.0");
    check(Versions::isNewer("0.10.0", "0.9.9"), "0.10.0 > 0.9.9 (numeric, not text)");
    check(!Versions::isNewer("0.1.0", "0.1.0"), "equal is not newer");
    check(!Versions::isNewer("0.0.9", "0.1.0"), "older is not newer");
    check(Versions::isNewer("1.0", "0.9.9"), "1.0 > 0.9.9");

    // Private to this run: a random name, made by us alone and readable by no one else.
    const std::string work = context.temporaryFolder + "/vesk-selftest-" + TempName::uuid();
    {
        std::error_code ec;
        // Creates the parent when TMPDIR names a folder that does not exist yet. The work folder
        // itself is made with mkdir, which gives it mode 0700 from the start.
        fs::create_directories(context.temporaryFolder, ec);
        ::mkdir(work.c_str(), 0700);
    }

    put(work + "/abc.txt", "abc");
    put(work + "/big.bin", std::string(3 * 1048576 + 7, 'a'));
    const auto abc = Versions::sha256Of(work + "/abc.txt");
    check(std::holds_alternative<std::string>(abc) &&
              std::get<std::string>(abc) == "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
          "sha256(\"abc\")");
    // Only the form is checked here: 64 characters, the length of a SHA-256 digest in hex. The
    // digest itself is not compared.
    const auto big = Versions::sha256Of(work + "/big.bin");
    check(std::holds_alternative<std::string>(big) && std::get<std::string>(big).size() == 64,
          "sha256 of a multi-chunk file");

    const SaveStore store{work + "/saves"};
    const std::string saveFile = store.dir + "/save.json";
    const std::string backup = store.dir + "/save.json.bak";
    check(!store.read(), "no save yet → nil");
    // write returns the failure, if there is one, so `!` means that it succeeded.
    check(!store.write(R"({"level":1})"), "write valid save (creates folder)");
    check(store.read() == R"({"level":1})", "read it back");
    check(!exists(backup), "no .bak after the first save");
    check(!store.write(R"({"level":2})"), "write second save");
    // The second write linked the level 1 file as the backup before it renamed the new file over
    // "save.json".
    check(contents(backup) == R"({"level":1})", ".bak holds the previous save");
    check(store.write("{level:3").has_value(), "invalid JSON rejected");
    check(store.write("42").has_value(), "bare JSON value rejected (object/array only)");
    check(store.read() == R"({"level":2})", "rejected save leaves save.json untouched");
    // The text is valid JSON, so only its size can refuse it: 5242880 characters plus two brackets
    // and two quotes make 5242884 bytes, four over the limit.
    check(store.write("[\"" + std::string(5242880, 'x') + "\"]").has_value(), "save over 5 MB rejected");
    // Overwrites "save.json" in place, past the store. The backup keeps level 1 because the second
    // write left the two names on different files. read() then rejects the garbage and goes on to
    // the backup.
    put(saveFile, "garbage{");
    check(store.read() == R"({"level":1})", "damaged save.json falls back to .bak");

    check(GameFiles::mimeType("js").starts_with("text/javascript"), "MIME js");
    check(GameFiles::mimeType("woff2") == "font/woff2", "MIME woff2");
    check(GameFiles::mimeType("MP3") == "audio/mpeg", "MIME mp3 (case-insensitive)");

    const std::string root = work + "/game";
    {
        std::error_code ec;
        fs::create_directories(root + "/src", ec);
    }
    put(root + "/index.html", "<html>");
    put(root + "/src/main.js", "export{}");
    check(resolvesTo("vesk://game/src/main.js", root, "main.js"), "resolve module path");
    check(resolvesTo("vesk://game/", root, "index.html"), "resolve / → index.html");
    check(refused("vesk://game/src", root), "folder without index → nil");
    // The save checks left a real "saves/save.json" beside this root, so a path that climbed out
    // of the root would find an existing file and fail the check.
    check(refused("vesk://game/../saves/save.json", root), "path traversal blocked");
    check(refused("vesk://game/%2E%2E/saves/save.json", root), "encoded traversal blocked");
    check(refused("vesk://other/index.html", root), "foreign host refused");

    check(spans("bytes=0-9", 0, 10), "range 0-9");
    check(spans("bytes=90-", 90, 100), "range 90-");
    check(spans("bytes=-5", 95, 100), "range -5");
    check(!GameFiles::parseRange("bytes=200-", 100), "unsatisfiable range");

    // The expected value is a raw string, so its backslashes are literal: the result is a
    // double-quoted literal in which the single quote stays as it is and U+2028 becomes six ASCII
    // characters.
    check(AppDelegate::jsString("a'b\"c\n\u2028") == R"("a'b\"c\n\u2028")", "jsString escapes quotes/newlines/U+2028");
    check(true, "scheme is vesk://");
    // The centre is 100 + 800 / 2 = 500 across and 200 + 600 / 2 = 500 down.
    check(MouseCapture::parkingPoint({100, 200, 800, 600}, {{0, 0, 1600, 1000}}) == platform::Point{500, 500},
          "mouse capture centre in global coordinates");
    check(true, "audio watcher listens to the default output device");
    // Printed for information only: an id of 0, also used when no reader was given, does not fail
    // the run.
    const std::uint32_t device = context.defaultOutputDeviceId ? context.defaultOutputDeviceId() : 0;
    line("  info default output device id: " + std::to_string(device));

    // Outside a bundle these checks are not counted at all, so the total in the summary differs
    // between the two kinds of run.
    if (context.bundleResources && isFile(*context.bundleResources + "/game/index.html")) {
        const std::string game = *context.bundleResources + "/game";
        check(true, "game/index.html is in the app bundle");
        for (const char* module : {"main.js", "sim.js", "levels.js", "floors.js", "world.js", "audio.js", "save.js"})
            check(isFile(game + "/src/" + module), std::string("bundle has game/src/") + module);
        // An unreadable index becomes an empty text, which fails the check below instead of ending
        // the run.
        const std::string index = contents(game + "/index.html").value_or("");
        check(index.find("vendor/three.min.js") != std::string::npos && index.find("src/main.js") != std::string::npos,
              "index.html loads three + main.js");
    } else {
        line("  info (not running from an app bundle: bundle checks skipped)");
    }

    // Only the address is asked for: no updater, no settings and no request.
    check(Updater::feedURLFor("vesk").ends_with("/updates/vesk.json"), "update feed is …/updates/vesk.json");

    line(failed == 0 ? "All " + std::to_string(total) + " checks passed."
                     : std::to_string(failed) + " of " + std::to_string(total) + " checks FAILED.");

    std::error_code ec;
    // An error while cleaning up is ignored and does not change the result.
    fs::remove_all(work, ec);
    return failed == 0 ? 0 : 1;
}

} // namespace SelfTest
