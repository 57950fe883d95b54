/*
 * Writes a text to a named file in one call; a failure before commit() leaves cleanup to
 * OutputFile's destructor.
 */
#include "OutputFile.h"

namespace velqor::formats {

std::optional<WriteFailure> WriteWholeFile(const std::string& path, std::string_view text) {
    OutputFile file;
    if (auto failed = file.open(path))
        return failed;
    if (auto failed = file.write(text))
        return failed;
    return file.commit();
}

} // namespace velqor::formats
