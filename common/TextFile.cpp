/*
 * Reads a file line by line, skipping the stream's per-character locking. The constructor opens
 * the file in binary mode with a 1 MiB buffer; AtEnd peeks at one character and puts it back;
 * ReadLine collects characters up to an LF, a CR LF or a lone CR. A read failure raises
 * TInOutError.
 */
#include "common/TextFile.h"

#include <cerrno>
#include <cstring>

#include "common/Error.h"

namespace cep {

namespace {
// The reader is used by one thread at a time: skip the stream lock per character.
#ifdef _WIN32
inline int GetChar(std::FILE* f) {
    return _fgetc_nolock(f);
}
#else
inline int GetChar(std::FILE* f) {
    return getc_unlocked(f);
}
#endif
}  // namespace

TTextReader::TTextReader(const std::string& fileName)
    : FFile(std::fopen(fileName.c_str(), "rb")), FName(fileName) {
    if (FFile == nullptr)
        throw TInOutError("Cannot open file " + fileName, errno);
    // setvbuf must come before any read of the stream.
    std::setvbuf(FFile, nullptr, _IOFBF, 1 << 20);
}

TTextReader::~TTextReader() {
    std::fclose(FFile);
}

bool TTextReader::AtEnd() {
    const int c = GetChar(FFile);
    if (c == EOF) {
        if (std::ferror(FFile))
            throw TInOutError("Read error on file " + FName, EIO);
        return true;
    }
    // The peeked character goes back, so the next ReadLine sees it.
    std::ungetc(c, FFile);
    return false;
}

void TTextReader::ReadLine(std::string& line) {
    line.clear();
    for (;;) {
        const int c = GetChar(FFile);
        if (c == EOF) {
            if (std::ferror(FFile))
                throw TInOutError("Read error on file " + FName, EIO);
            // At the end of the file the line holds whatever was read, possibly nothing, so a last
            // line without a line end is still returned.
            return;
        }
        if (c == '\n')
            return;
        // One character of look-ahead: an LF is taken with the CR, and anything else is pushed
        // back to start the next line, so "a\rb" reads as "a" and then "b".
        if (c == '\r') {  // CR LF, or a lone CR
            const int next = GetChar(FFile);
            if (next != '\n' && next != EOF)
                std::ungetc(next, FFile);
            return;
        }
        line.push_back(static_cast<char>(c));
    }
}

}  // namespace cep
