#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/Error.h"

namespace cep {

/// Records go to the server many to a call as text packed into a few long
/// parameters: each field's text after one character that gives its length
/// (a blank for none, '!' for one, ...). An EXECUTE BLOCK reads them back
/// and runs one statement per record, so a call is bounded by the engine's
/// message (64 KB) and not by the contexts a block may hold (256), which
/// would allow a few dozen statements of their own.
inline constexpr std::size_t kPackedParameters = 2;
/// The bytes of one parameter; the parameters of a call fill one message.
inline constexpr std::size_t kPackedParameterBytes = 32000;
/// The longest field text a length character can give.
inline constexpr std::size_t kPackedFieldMax = 255 - ' ';

/// The EXECUTE BLOCK of kPackedParameters WIN1252 parameters that reads the
/// records packed into them, in order, into variables F0, F1, ... of
/// `widths[i]` characters, and runs `statement` (which takes them as :F0,
/// :F1, ...) once for each record.
std::string BuildPackedBlock(std::span<const int> widths, std::string_view statement);

/// The parameters of one packed call: whole records, in order, while they
/// fit.
class TPackedCall {
  public:
    /// Adds one record of `fields`; false, and nothing added, when the call
    /// has no room left for it. A field longer than kPackedFieldMax raises
    /// TLayoutError: no length character could give it.
    bool Add(std::span<const std::string_view> fields);
    bool Empty() const { return FRecords == 0; }
    void Clear();
    /// The parameters' values, in order: views into this call.
    const std::vector<std::string_view>& Values();

  private:
    std::array<std::string, kPackedParameters> FParameters;
    std::size_t FFilling = 0;
    std::size_t FRecords = 0;
    std::string FRecord;
    std::vector<std::string_view> FValues;
};

/// Sends items [first, last) with `send(first, last)`, one call for them
/// all. A call that one of its records spoils (the engine refuses a row, and
/// nothing of the call stays) is split in halves, each sent the same way,
/// down to single items, which go to `single(i)`. Any other failure is
/// raised. A few spoiled records among many cost a few calls each, not a
/// call for every record.
template <typename TSend, typename TSingle>
void SendHalving(std::size_t first, std::size_t last, const TSend& send, const TSingle& single) {
    if (last <= first)
        return;
    if (last - first == 1) {
        single(first);
        return;
    }
    try {
        send(first, last);
        return;
    } catch (const TDatabaseError& e) {
        if (!e.IsRowRefused())
            throw;  // not the records: the connection, the server, the work
    }
    const std::size_t middle = first + (last - first) / 2;
    SendHalving(first, middle, send, single);
    SendHalving(middle, last, send, single);
}

}  // namespace cep
