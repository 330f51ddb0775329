// Fuzz target: the draw history file's reader on any bytes; whatever it accepts must survive writing and
// reading again unchanged, within the kept limits.
#include "fuzzcheck.h"

#include "settings/historyfile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<engine::DrawHistory> history = settings::decodeHistory(bytes);
    if (!history)
        return 0;
    FUZZ_CHECK(history->drawn.size() <= engine::MaxDrawnRounds);
    FUZZ_CHECK(history->planned.size() <= engine::MaxPlannedBlocks);
    const QByteArray text = settings::encodeHistory(*history);
    const std::optional<engine::DrawHistory> again = settings::decodeHistory(text);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *history);
    FUZZ_CHECK(settings::encodeHistory(*again) == text);
    return 0;
}
