// Content-search benchmark driver.
//
//   inkora_search_bench generate DIR   writes a tree of about 5,000 Markdown files (~300 MB)
//   inkora_search_bench run DIR        times search_content's thread body against grep -rniF
//                                      (and ripgrep when it is on PATH) over that tree
//
// bench/search/run.sh builds, generates, runs and deletes the tree in one go.

#include "commands/search.h"
#include "state/workspace_state.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace inkora;
using namespace inkora::commands::search;
using Clock = std::chrono::steady_clock;

namespace {

// Also bounds the draw of files that receive the rare word, so each drawn index names a file that
// generate really writes.
constexpr int kFiles = 5000;
// Absent from the vocabulary, so its hits come only from the lines generate plants. The spellings
// there are written out separately and must change together with this word.
constexpr const char *kRareWord = "zyzzyva";
// The first vocabulary entry, which sentence favours, so the generated prose is full of it.
constexpr const char *kFrequentWord = "the";

// The steady clock never jumps with wall-clock changes, and the double keeps fractions of a
// millisecond.
double millisSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes a copy, so sorting leaves the caller's list in round order. The list must not be empty.
// With 5 values the result is index 2; an even count gives the upper of the two middle values.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// ---------------------------------------------------------------------------------------------
// Tree generation: prose-like Markdown with headings, lists, code, long lines and non-ASCII text.

const std::vector<std::string> &vocabulary()
{
    // Built once, on the first call. The order matters: 112 English words come first, then
    // accented ones, then other scripts, and sentence relies on that layout when it folds indexes.
    static const std::vector<std::string> words = [] {
        std::vector<std::string> w = {
            "the", "of", "and", "to", "in", "is", "that", "for", "it", "as", "with", "was", "on", "be", "by",
            "this", "are", "from", "at", "or", "an", "which", "not", "have", "has", "but", "were", "their",
            "document", "editor", "folder", "search", "window", "markdown", "table", "image", "model", "render",
            "export", "heading", "paragraph", "list", "quote", "code", "block", "inline", "link", "file", "path",
            "system", "value", "result", "error", "thread", "event", "batch", "limit", "window", "line", "column",
            "query", "match", "scan", "depth", "stack", "queue", "order", "sort", "name", "byte", "text", "scalar",
            "unicode", "letter", "case", "fold", "lower", "upper", "before", "after", "first", "last", "every",
            "some", "many", "few", "large", "small", "quick", "slow", "bright", "quiet", "river", "mountain",
            "garden", "station", "library", "kitchen", "morning", "evening", "winter", "summer", "journey",
            "history", "science", "language", "number", "pattern", "measure", "signal", "harbour", "lantern",
            "café", "naïve", "Größe", "façade", "jalapeño", "ÉTÉ", "Ñandú", "smörgåsbord", "crème", "brûlée",
            "中文", "编辑器", "文档", "搜索", "文件夹", "窗口", "表格", "图片", "模型", "导出", "标题", "段落",
            "列表", "引用", "代码", "链接", "路径", "系统", "结果", "错误", "线程", "事件", "批次", "限制",
            "Привет", "мир", "Ελληνικά", "λέξη", "日本語", "テキスト", "한국어", "😀", "🚀"};
        return w;
    }();
    return words;
}

// Joins the words with single spaces and adds no newline. Each word uses up two draws from the
// shared generator, so a change here alters everything generated after it.
std::string sentence(std::mt19937_64 &rng, int words)
{
    const auto &vocab = vocabulary();
    std::uniform_int_distribution<std::size_t> pick(0, vocab.size() - 1);
    std::uniform_int_distribution<int> ascii(0, 99);
    std::string out;
    for (int i = 0; i < words; ++i) {
        if (i)
            out += ' ';
        // Most picks are plain English words; the multilingual tail appears now and then.
        std::size_t k = pick(rng);
        // Folds an index past the first 120 entries back to the start: 130 becomes 10, "with". In
        // the other 15 percent of draws the index stays as picked, which is the only way to reach
        // the entries from 120 on.
        if (ascii(rng) < 85)
            k %= 120;
        out += vocab[k];
    }
    return out;
}

// Picks a line kind by cumulative thresholds, so the order of the tests sets the shares: 4 percent
// long lines, 6 headings, 15 list items, 3 fences, 4 table rows, 4 blank lines and 64 plain prose.
// The caller adds the newline.
std::string paragraphLine(std::mt19937_64 &rng)
{
    std::uniform_int_distribution<int> kind(0, 99);
    std::uniform_int_distribution<int> shortWords(6, 18);
    std::uniform_int_distribution<int> longWords(300, 2500);
    const int k = kind(rng);
    if (k < 4)
        return sentence(rng, longWords(rng)); // a long line: 2 to 15 KB
    if (k < 10)
        return "## " + sentence(rng, 4);
    if (k < 25)
        return "- " + sentence(rng, shortWords(rng));
    if (k < 28)
        return "```";
    if (k < 32)
        return "| " + sentence(rng, 3) + " | " + sentence(rng, 3) + " |";
    if (k < 36)
        return "";
    return sentence(rng, shortWords(rng));
}

int generate(const std::string &root)
{
    namespace fs = std::filesystem;
    fs::create_directories(root);
    // The fixed seed makes repeated runs of the same build write the same tree, so timings can be
    // compared between runs.
    std::mt19937_64 rng(20240611);
    std::uniform_int_distribution<int> sizeKind(0, 99);
    // Sizes are in bytes: 8 << 10 is 8192. Nine files in ten fall in this range and the rest in
    // the larger one.
    std::uniform_int_distribution<int> small(8 << 10, 80 << 10);
    std::uniform_int_distribution<int> large(100 << 10, 600 << 10);
    std::uniform_int_distribution<int> rare(0, kFiles - 1);
    std::vector<int> rareFiles;
    // Draws may repeat, so a file can receive the rare word more than once and fewer than 25 files
    // may hold it.
    for (int i = 0; i < 25; ++i)
        rareFiles.push_back(rare(rng));
    const char *rareSpellings[] = {"zyzzyva", "Zyzzyva", "ZYZZYVA"};

    std::uint64_t total = 0;
    for (int i = 0; i < kFiles; ++i) {
        // 50 top folders, 10 sub-folders each, 10 files per sub-folder, a few of them one level deeper.
        const std::string folder = root + "/area" + std::to_string(i / 100) + "/part" + std::to_string(i / 10 % 10)
            + (i % 10 == 9 ? "/deeper" : "");
        // File 1239 goes to area12/part3/deeper: 1239 / 100 is 12, 123 % 10 is 3, and the last
        // digit 9 adds the deeper level.
        fs::create_directories(folder);
        const std::size_t target = std::size_t(sizeKind(rng) < 90 ? small(rng) : large(rng));
        std::string body;
        // The loop below stops only after passing the target, so the extra 16 KiB leaves room for
        // a long last line without a reallocation.
        body.reserve(target + 16384);
        body += "# " + sentence(rng, 5) + "\n\n";
        while (body.size() < target)
            body += paragraphLine(rng) + "\n";
        // Goes through the whole list instead of stopping at the first match, so a file drawn
        // twice gets two insertions.
        for (std::size_t r = 0; r < rareFiles.size(); ++r) {
            if (rareFiles[r] != i)
                continue;
            // Starts at a random byte and moves on to the next newline, so the text lands at the
            // end of a line and never splits a multi-byte character. The body ends in a newline,
            // so the search finds one.
            const std::size_t at = body.find('\n', std::uniform_int_distribution<std::size_t>(0, body.size() - 1)(rng));
            body.insert(at == std::string::npos ? body.size() : at,
                        std::string(" 中文 ") + rareSpellings[r % 3] + " appears here");
        }
        // Binary mode writes the bytes unchanged, and the temporary stream closes at the end of
        // the statement.
        std::ofstream(folder + "/note" + std::to_string(i) + ".md", std::ios::binary) << body;
        total += body.size();
    }
    std::printf("generated %d files, %.1f MB in %s\n", kFiles, double(total) / 1e6, root.c_str());
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Timing.

struct OurRun {
    double totalMs = 0;
    // Stays at -1 when no event carried a match, which also marks that the first hit is still to
    // come.
    double firstHitsMs = -1; // first event that carried matches
    std::size_t hits = 0;
};

// Uses a fresh state for each run. The callback writes to locals of this function, so the
// measurement relies on runSearch making its last call before it returns.
OurRun runOurs(const QString &root, const char *word)
{
    SearchState state;
    state.exchange(1);
    OurRun run;
    const auto start = Clock::now();
    runSearch({state.handle(), 1}, root, QString::fromUtf8(word), false, [&](const Json &event) {
        // The result of find is used unchecked, so each event must carry a "matches" array; an
        // empty one adds nothing and does not count as the first hit.
        const std::size_t n = event.find("matches")->items().size();
        if (n > 0 && run.firstHitsMs < 0)
            run.firstHitsMs = millisSince(start);
        run.hits += n;
    });
    run.totalMs = millisSince(start);
    return run;
}

struct ToolRun {
    double ms = 0;
    std::size_t lines = 0;
};

// Times a shell command from launch to exit, so the shell's own start is included. Both fields
// stay zero when the pipe cannot be opened.
ToolRun runTool(const std::string &command)
{
    const auto start = Clock::now();
    FILE *pipe = ::popen(command.c_str(), "r");
    ToolRun run;
    if (!pipe)
        return run;
    char buffer[1 << 16];
    std::size_t n;
    // Reads to the end of the output, since a tool facing a full pipe would block. Only newlines
    // are counted, which gives matching lines for grep and ripgrep.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.lines += std::size_t(std::count(buffer, buffer + n, '\n'));
    ::pclose(pipe);
    run.ms = millisSince(start);
    return run;
}

// Asks the shell, whose "command -v" exits with 0 when it can resolve the name.
bool onPath(const char *tool)
{
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

int run(const std::string &root)
{
    const int rounds = 5;
    // canonical throws when the directory does not exist, so a wrong path ends the run before
    // anything is timed.
    const QString qroot = QString::fromStdString(std::filesystem::canonical(root).string());
    // The quotes keep spaces and wildcards in the path from being interpreted by the shell.
    const std::string quotedRoot = "'" + root + "'";

    // Warm the page cache so that every contender reads from memory.
    runTool("cat $(find " + quotedRoot + " -name '*.md') >/dev/null 2>&1");
    // An untimed run whose result is dropped, so one-time start-up costs stay out of the first
    // round.
    runOurs(qroot, kRareWord);

    std::vector<double> ours, firstBatch, frequentTotal;
    // These hold the last round only; the hit counts printed below come from it, while the times
    // are medians over all rounds.
    OurRun rare{}, frequent{};
    for (int i = 0; i < rounds; ++i) {
        rare = runOurs(qroot, kRareWord);
        ours.push_back(rare.totalMs);
        frequent = runOurs(qroot, kFrequentWord);
        firstBatch.push_back(frequent.firstHitsMs);
        frequentTotal.push_back(frequent.totalMs);
    }

    struct Baseline {
        std::string label;
        std::string command;
    };
    // The locale matters for -i: under C.UTF-8 grep folds case over multi-byte characters, under C
    // it works on single bytes.
    std::vector<Baseline> baselines = {
        {"grep -rniF (C.UTF-8)", "LC_ALL=C.UTF-8 grep -rniF " + std::string(kRareWord) + " " + quotedRoot},
        {"grep -rniF (C)", "LC_ALL=C grep -rniF " + std::string(kRareWord) + " " + quotedRoot},
    };
    // ripgrep runs once with a single thread and once with its own choice, which separates scan
    // speed from the gain through parallel work.
    if (onPath("rg")) {
        baselines.push_back({"rg -niF -j1", "rg -niF -j1 --no-heading " + std::string(kRareWord) + " " + quotedRoot});
        baselines.push_back({"rg -niF (all cores)", "rg -niF --no-heading " + std::string(kRareWord) + " " + quotedRoot});
    }

    std::printf("rare word \"%s\": search_content full scan %.1f ms (median of %d), %zu hits\n", kRareWord,
                median(ours), rounds, rare.hits);
    for (const Baseline &b : baselines) {
        std::vector<double> times;
        ToolRun last{};
        for (int i = 0; i < rounds; ++i) {
            last = runTool(b.command);
            times.push_back(last.ms);
        }
        // A ratio below 1 means search_content was faster: 80 ms against 160 ms prints 0.50.
        std::printf("  %-22s %8.1f ms, %zu lines   ratio search_content / tool = %.2f\n", b.label.c_str(),
                    median(times), last.lines, median(ours) / median(times));
    }
    std::printf("frequent word \"%s\": first batch of hits after %.1f ms (median; goal <= 50 ms), "
                "search to the %zu-hit limit %.1f ms\n",
                kFrequentWord, median(firstBatch), frequent.hits, median(frequentTotal));
    return 0;
}

} // namespace

// Exits with 2 on a wrong call, so a script can tell that from a finished run, which gives 0.
int main(int argc, char **argv)
{
    if (argc == 3 && std::string(argv[1]) == "generate")
        return generate(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "run")
        return run(argv[2]);
    std::fprintf(stderr, "usage: %s generate DIR | run DIR\n", argv[0]);
    return 2;
}
