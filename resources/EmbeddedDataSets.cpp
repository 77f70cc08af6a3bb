/*
 * Answers the data-set source's questions from the bytes the program carries. Each call looks the
 * name up through embedded::Find, where a null data pointer means the set is not carried, and
 * Extract passes the found bytes to the platform's embedded::Write.
 */
#include "resources/EmbeddedDataSets.h"

#include "resources/EmbeddedSpan.h"

namespace cep {

bool TEmbeddedDataSetSource::IsSample() const {
#ifdef CEP_SAMPLE_RELEASE
    return true;
#else
    return false;
#endif
}

bool TEmbeddedDataSetSource::Contains(const std::string& name) const {
    return embedded::Find(name).data != nullptr;
}

std::size_t TEmbeddedDataSetSource::CompressedSize(const std::string& name) const {
    return embedded::Find(name).size;
}

void TEmbeddedDataSetSource::Extract(const std::string& name, const std::string& fileName) const {
    const embedded::TSpan carried = embedded::Find(name);
    if (carried.data == nullptr)
        throw TDataSetError("Resource " + name + " not found");
    embedded::Write(carried, name, fileName);
}

const TEmbeddedDataSetSource& EmbeddedDataSets() {
    // A function-local static, built on the first call; every later caller gets the same object.
    static const TEmbeddedDataSetSource source;
    return source;
}

}  // namespace cep
