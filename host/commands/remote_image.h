#pragma once

// Remote images for exports that must embed them: one HTTPS GET, bounded in time and in size.

#include "asset_types.h"
#include "fs_assets.h"

#include <QList>
#include <QSslCertificate>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace inkora {

class CommandTable;

namespace commands::remote {

/// How a fetch is bounded and which certificates it trusts.
struct FetchOptions {
    /// The whole request, redirects included.
    std::chrono::milliseconds timeout{15000};
    /// The largest body taken (exactly this much is accepted); a longer one is cut off while it
    /// arrives, never read whole.
    std::uint64_t maxBytes = fs::kImageLimit;
    int maxRedirects = 10;
    /// Trusted besides the system's certificate authorities (tests trust their own server).
    QList<QSslCertificate> extraRoots;
};

/// `read_remote_image`: fetches an "https://" address and answers the image it serves, or nothing
/// on any failure: another scheme (nothing is sent), a redirect to anything but HTTPS, a transport
/// or TLS error, a status outside 200–299, a declared or actual body over the limit, an empty
/// body, the time running out, or bytes that are no image by their Content-Type or by content.
/// Blocks the calling thread, which must be one that may run an event loop (the async pool's).
std::optional<fs::AssetPayload> fetchRemoteImage(const QString &url, const FetchOptions &options = {});

/// Binds `read_remote_image`.
void bind(CommandTable &table);

} // namespace commands::remote
} // namespace inkora
