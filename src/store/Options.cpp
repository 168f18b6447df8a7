#include "store/Options.h"

#include <string_view>

#include "platform/FileSystem.h"
#include "platform/TextLines.h"
#include "store/DataPaths.h"
#include "store/LineScrambler.h"

namespace cm::store {

namespace {

// Nine short lines; anything much larger is not an options file.
constexpr std::uint64_t kMaxOptionsFileBytes = 1024 * 1024;

std::string flagWord(std::string_view word, bool on)
{
    return on ? std::string(word) : "Not" + std::string(word);
}

}  // namespace

Options Options::defaults()
{
    Options options;
    options.appectDir = true;
    options.lockKind = "Encrypted";
    options.jiaMiNow = true;
    return options;
}

void LoadOptions(const StoreContext& ctx, Options& options, const std::string& path)
{
    if (!ctx.fs.fileExists(path)) {
        EnsureDataDirectory(ctx.fs, path);
        options = Options::defaults();
        return;
    }
    const std::string bytes = ctx.fs.readFile(path, kMaxOptionsFileBytes);
    platform::TextLineReader reader(bytes);
    const auto next = [&] { return DecodeLine(reader.readLine(), ctx.lineKey); };
    const auto flag = [&](std::string_view onWord) { return next() == onWord; };

    Options loaded;
    loaded.appectDir = flag("AppectDir");
    loaded.reName = flag("ReName");
    loaded.lockKind = next();
    loaded.disguiseName = next();
    loaded.jieMi = flag("JieMi");
    loaded.jiaMi = flag("JiaMi");
    reader.skipLine();  // ShowType is never taken from the file
    loaded.showType = false;
    loaded.jiaMiNow = flag("JiaMiNow");
    loaded.showTip = flag("ShowTip");
    options = std::move(loaded);
}

void SaveOptions(const StoreContext& ctx, const Options& options, const std::string& path)
{
    for (const std::string* text : {&options.lockKind, &options.disguiseName})
        if (checkStorable(*text, ctx.lineKey) != TextProblem::None)
            throw StoreError("The options were not saved: the lock kind or disguise name cannot be stored.");

    platform::TextLineWriter writer;
    const auto line = [&](std::string_view text) { writer.writeLine(EncodeLine(text, ctx.lineKey)); };
    line(flagWord("AppectDir", options.appectDir));
    line(flagWord("ReName", options.reName));
    line(options.lockKind);
    line(options.disguiseName);
    line(flagWord("JieMi", options.jieMi));
    line(flagWord("JiaMi", options.jiaMi));
    line(flagWord("ShowType", options.showType));
    line(flagWord("JiaMiNow", options.jiaMiNow));
    line(flagWord("ShowTip", options.showTip));

    EnsureDataDirectory(ctx.fs, path);
    ctx.fs.writeFileAtomic(path, writer.bytes());
}

}  // namespace cm::store
