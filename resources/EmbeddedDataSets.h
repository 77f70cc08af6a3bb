#pragma once

#include <cstddef>
#include <string>

#include "import/DataSets.h"

namespace cep {

/// The data sets carried inside the program (TABCEP, TABMUNI and, when the
/// release has one, TABCEPEXC). On Linux each is compressed with zstd in an
/// embedded blob, and extraction streams: a 2 MB decoding window and four
/// 256 KB buffers, written out on a second thread while the next ones are
/// decoded. On Windows they are RCDATA resources of those names, stored
/// byte for byte, and extraction writes them out as they are.
class TEmbeddedDataSetSource : public TDataSetSource {
  public:
    bool Contains(const std::string& name) const override;
    void Extract(const std::string& name, const std::string& fileName) const override;
    /// True in a build that was given no release files: it carries a release
    /// generated with the real one's figures.
    bool IsSample() const override;

    /// Size in bytes of a data set as the program carries it (compressed on
    /// Linux), 0 when there is none.
    std::size_t CompressedSize(const std::string& name) const;
};

/// The program's embedded data sets.
const TEmbeddedDataSetSource& EmbeddedDataSets();

}  // namespace cep
