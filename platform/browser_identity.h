#pragma once

namespace quillmar {

// The browser version our user agents claim. Linux has no Safari bundle to
// read it from, so it is one constant of ours; sites that serve a plain page
// only to known browsers see a current Safari. Web pages append
// "Version/<v> Safari/605.1.15" to the engine's own agent; the feed fetcher
// sends a whole Safari identity with the same version.
inline constexpr char SafariVersion[] = "17.4";

} // namespace quillmar
