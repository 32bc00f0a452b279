/*
 * Passes both kinds of save to the shared file writer and repacks its outcome as a WriteResult.
 */
#include "platform/sdl/safe_write.h"

#include "platform/file_write.h"

namespace platform::sdl {

namespace {

// The fields are filled by position, so this order must follow WriteResult's declaration.
WriteResult result_of(const FileWrite& written) {
    return {written.path, written.error};
}

}  // namespace

WriteResult write_replacing(const std::filesystem::path& target,
                            const std::vector<uint8_t>& bytes) {
    return result_of(write_file(target, bytes));
}

WriteResult write_new(const std::filesystem::path& folder, const std::string& name,
                      const std::vector<uint8_t>& bytes) {
    return result_of(write_new_file(folder, name, bytes));
}

}  // namespace platform::sdl
