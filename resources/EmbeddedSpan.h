#pragma once

// Where each platform keeps the data sets it carries, and how it writes one
// out: EmbeddedDataSetsZstd.cpp (Linux) and EmbeddedDataSetsWin.cpp.

#include <cstddef>
#include <string>

namespace cep::embedded {

/// The bytes the program carries for one data set.
struct TSpan {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

/// The bytes carried for data set `name`; none when it is not carried.
TSpan Find(const std::string& name);

/// Writes data set `name`, carried as `carried`, to `fileName`; raises
/// TDataSetError as TDataSetSource::Extract does.
void Write(const TSpan& carried, const std::string& name, const std::string& fileName);

}  // namespace cep::embedded
