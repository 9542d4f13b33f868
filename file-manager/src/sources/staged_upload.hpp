#pragma once

#include <file_manager/sources/provider.hpp>

#include <core/unique_fd.hpp>

namespace file_manager {

// An upload to a machine that takes a file whole: the bytes wait in a local staging file until
// `finish` sends them.
class StagedUpload : public FileSink {
  public:
    explicit StagedUpload(core::UniqueFd staging) : staging_(std::move(staging)) {}

    Result<std::size_t> write(std::span<const std::uint8_t> bytes) final;

  protected:
    // The staging file for `finish` to send, once; later calls fail, the upload being finished.
    Result<core::UniqueFd> take_staging();
    void drop_staging() { staging_.reset(); }

  private:
    core::UniqueFd staging_;
};

} // namespace file_manager
