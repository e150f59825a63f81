/*
 * Decides what happens to a frame on its way out: apply() runs it through the active plans and
 * returns a Delivery, the chunks to send with the pause belonging to each, or an order to close
 * the connection. Plans are kept sorted by kind, so the faults combine in the order of the
 * FaultKind values and not in the order they were set. Chance and damage draw from one generator
 * seeded in the constructor, so the same seed, plans and frames give the same faults.
 * parseFaultPlan() builds a plan from the text form KIND:key=value,key=value.
 */
#include "faults.h"

#include "codec/frameCodec.h"
#include "sensorDevice.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace sim
{

namespace
{

// Read in both directions, by kindByName and by faultKindName. A new kind needs a row here and its
// name in the error text of parseFaultPlan.
constexpr std::array<std::pair<FaultKind, std::string_view>, kFaultKinds> kKindNames{{
    {FaultKind::Drop, "drop"},
    {FaultKind::Close, "close"},
    {FaultKind::ErrorReply, "error"},
    {FaultKind::HeaderCrc, "header-crc"},
    {FaultKind::DataCrc, "data-crc"},
    {FaultKind::Garbage, "garbage"},
    {FaultKind::Split, "split"},
    {FaultKind::Delay, "delay"},
}};

bool hasDataPart(const std::vector<uint8_t> &frame)
{
    return frame.size() > frame::kHeaderSize;
}

std::vector<Chunk> splitInto(const std::vector<uint8_t> &bytes, int pieces, int pauseMs)
{
    // At least one piece and at most one per byte, so no chunk of a non-empty frame is empty.
    // Empty input still gives one empty chunk, which apply() needs for its front().
    const std::size_t count = std::clamp<std::size_t>(static_cast<std::size_t>(pieces), 1,
                                                      std::max<std::size_t>(bytes.size(), 1));
    std::vector<Chunk> chunks;
    std::size_t from = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Multiplying before dividing spreads the remainder and makes the last end exactly the
        // size: 10 bytes in 3 pieces end at 3, 6 and 10.
        const std::size_t to = bytes.size() * (i + 1) / count;
        chunks.push_back({std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                               bytes.begin() + static_cast<std::ptrdiff_t>(to)),
                          i == 0 ? 0 : pauseMs});
        from = to;
    }
    return chunks;
}

// The whole text must be a number: "5x" fails because parsing stops before the end, and empty text
// fails as well.
template <typename T> bool parseNumber(std::string_view text, T &value)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

std::optional<FaultKind> kindByName(std::string_view name)
{
    for (const auto &[kind, kindName] : kKindNames)
        if (kindName == name)
            return kind;
    return std::nullopt;
}

bool applyOption(FaultPlan &plan, std::string_view key, std::string_view value, std::string &error)
{
    // The field is written before the minimum is checked. That does no harm, because
    // parseFaultPlan drops the plan on an error.
    auto intOption = [&](int &field, int minimum) {
        if (parseNumber(value, field) && field >= minimum)
            return true;
        error = "option " + std::string(key) + " needs a whole number of at least " +
                std::to_string(minimum);
        return false;
    };
    if (key == "count")
        return intOption(plan.count, 1);
    if (key == "ms")
        return intOption(plan.delayMs, 0);
    if (key == "pieces")
        return intOption(plan.pieces, 2);
    if (key == "pause")
        return intOption(plan.pauseMs, 0);
    if (key == "bytes")
        return intOption(plan.garbageBytes, 1);
    if (key == "p") {
        if (parseNumber(value, plan.probability) && plan.probability > 0 && plan.probability <= 1)
            return true;
        error = "option p needs a probability above 0 and at most 1";
        return false;
    }
    error = "unknown option '" + std::string(key) + "' (count, p, ms, pieces, pause, bytes)";
    return false;
}

} // namespace

FaultInjector::FaultInjector(uint64_t seed) : random_(seed) {}

void FaultInjector::setFault(const FaultPlan &plan)
{
    // Leaves at most one plan per kind: setting a kind again replaces its plan, with the new
    // count.
    std::erase_if(plans_, [&](const FaultPlan &p) { return p.kind == plan.kind; });
    plans_.push_back(plan);
    std::sort(plans_.begin(), plans_.end(),
              [](const FaultPlan &a, const FaultPlan &b) { return a.kind < b.kind; });
}

// Takes the plan by reference because firing uses up its count. A count of 0 is spent; a negative
// one is not decremented and so has no limit.
bool FaultInjector::fires(FaultPlan &plan, const std::vector<uint8_t> &frame)
{
    if (plan.count == 0)
        return false;
    // Tested before the count is touched, so a frame without data does not use up a data-crc
    // fault.
    if (plan.kind == FaultKind::DataCrc && !hasDataPart(frame))
        return false;
    // A probability of 1 draws no random number, so such a plan does not shift the sequence the
    // other faults draw from.
    if (plan.probability < 1.0 &&
        std::uniform_real_distribution<double>(0.0, 1.0)(random_) >= plan.probability)
        return false;
    if (plan.count > 0)
        --plan.count;
    ++hits_[static_cast<std::size_t>(plan.kind)];
    return true;
}

uint8_t FaultInjector::damageMask()
{
    // Starts at 1 because XOR with 0 would leave the byte as it was. Drawn as int since the
    // standard distribution does not allow uint8_t.
    return static_cast<uint8_t>(std::uniform_int_distribution<int>(1, 255)(random_));
}

Delivery FaultInjector::apply(std::vector<uint8_t> frame)
{
    ++frames_;
    Delivery delivery;
    std::vector<uint8_t> bytes = std::move(frame);
    int delayMs = 0;
    std::optional<FaultPlan> split;
    for (auto &plan : plans_) {
        // Sees the bytes as the earlier plans left them, not the frame that was passed in.
        if (!fires(plan, bytes))
            continue;
        switch (plan.kind) {
        case FaultKind::Drop:
            // No chunks and no close: nothing goes out. Returning here also leaves the counts of
            // later plans unused.
            return delivery;
        case FaultKind::Close:
            delivery.closeConnection = true;
            return delivery;
        case FaultKind::ErrorReply:
            bytes = errorReply(kErrorParamCommError);
            break;
        case FaultKind::HeaderCrc:
            // The header's own CRC is its last byte. The offset counts from the start of the
            // frame, so this has to run before garbage is put in front; the same holds for the
            // data damage below.
            bytes[frame::kHeaderSize - 1] ^= damageMask();
            break;
        case FaultKind::DataCrc: {
            const auto dataLength = bytes.size() - frame::kHeaderSize;
            // fires() has made sure there is a data part; with a length of 0 the upper bound would
            // wrap around.
            const auto at = std::uniform_int_distribution<std::size_t>(0, dataLength - 1)(random_);
            bytes[frame::kHeaderSize + at] ^= damageMask();
            break;
        }
        case FaultKind::Garbage: {
            std::vector<uint8_t> garbage(static_cast<std::size_t>(plan.garbageBytes));
            for (auto &b : garbage)
                b = static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 255)(random_));
            bytes.insert(bytes.begin(), garbage.begin(), garbage.end());
            break;
        }
        case FaultKind::Split:
            // Put off until the loop is done, so that the cuts go through the final bytes, garbage
            // included.
            split = plan;
            break;
        case FaultKind::Delay:
            delayMs = plan.delayMs;
            break;
        }
    }
    delivery.chunks = split ? splitInto(bytes, split->pieces, split->pauseMs)
                            : std::vector<Chunk>{{std::move(bytes), 0}};
    // The first chunk has no pause of its own, so the delay can take its place. A delay of 200
    // with a split pause of 20 in three pieces gives 200, 20, 20.
    delivery.chunks.front().pauseMs = delayMs;
    return delivery;
}

std::string_view faultKindName(FaultKind kind)
{
    for (const auto &[k, name] : kKindNames)
        if (k == kind)
            return name;
    return "?";
}

std::optional<FaultPlan> parseFaultPlan(std::string_view text, std::string &error)
{
    const auto colon = text.find(':');
    // Without a colon find() gives npos, and substr() then takes the whole text as the name.
    const auto name = text.substr(0, colon);
    const auto kind = kindByName(name);
    if (!kind) {
        error = "unknown fault '" + std::string(name) +
                "' (drop, close, error, header-crc, data-crc, garbage, split, delay)";
        return std::nullopt;
    }
    FaultPlan plan;
    plan.kind = *kind;
    std::string_view options = colon == std::string_view::npos ? "" : text.substr(colon + 1);
    // Takes one option per round: "ms=200,count=3" yields "ms=200", then "count=3". A trailing
    // comma leaves nothing and is accepted; an empty option between two commas fails for want of
    // '='.
    while (!options.empty()) {
        const auto comma = options.find(',');
        const auto option = options.substr(0, comma);
        options = comma == std::string_view::npos ? "" : options.substr(comma + 1);
        const auto equals = option.find('=');
        if (equals == std::string_view::npos) {
            error = "option '" + std::string(option) + "' needs the form key=value";
            return std::nullopt;
        }
        if (!applyOption(plan, option.substr(0, equals), option.substr(equals + 1), error))
            return std::nullopt;
    }
    // applyOption accepts ms=0, but a delay of 0 would change nothing, so this kind needs a
    // positive value.
    if (plan.kind == FaultKind::Delay && plan.delayMs == 0) {
        error = "fault delay needs ms=N";
        return std::nullopt;
    }
    return plan;
}

} // namespace sim
