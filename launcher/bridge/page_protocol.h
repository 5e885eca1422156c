// The words of the page protocol: the commands the page sends, the fields the host reads from
// them and the members of the messages the host sends back. Nothing outside launcher/bridge
// spells them.
#pragma once

namespace quellix::page_protocol {

// Commands ("cmd" values) the host acts on.
inline constexpr char kCommandKey[] = "cmd";
inline constexpr char kMinimizeLauncher[] = "minimizeLauncher";
inline constexpr char kCloseLauncher[] = "closeLauncher";
inline constexpr char kStartDrag[] = "startDrag";
inline constexpr char kStartUpdate[] = "startUpdate";
inline constexpr char kStartLauncherUpdate[] = "startLauncherUpdate";
inline constexpr char kApplyEngineUpdate[] = "applyEngineUpdate";
inline constexpr char kStartEnvironmentCheck[] = "startEnvironmentCheck";
inline constexpr char kLaunchEngine[] = "launchEngine";

// Fields of the update commands.
inline constexpr char kDownloadUrl[] = "downloadUrl";
inline constexpr char kVersion[] = "version";
inline constexpr char kGpuVariant[] = "gpuVariant";
inline constexpr char kChecksumSha256[] = "checksumSha256";
inline constexpr char kUncompressedSizeBytes[] = "uncompressedSizeBytes";
inline constexpr char kLauncherVariant[] = "launcher";

// Members of the messages for the page.
inline constexpr char kUpdateProgress[] = "updateProgress";
inline constexpr char kUpdateState[] = "updateState";
inline constexpr char kUpdateSpeedMB[] = "updateSpeedMB";
inline constexpr char kRemainingSeconds[] = "remainingSeconds";
inline constexpr char kUpdateError[] = "updateError";
inline constexpr char kStagingReady[] = "stagingReady";
inline constexpr char kCurrentVersion[] = "currentVersion";
inline constexpr char kEngineRunning[] = "engineRunning";
inline constexpr char kIsLaunching[] = "isLaunching";
inline constexpr char kEngineExited[] = "engineExited";
inline constexpr char kGpuVendor[] = "gpuVendor";
inline constexpr char kGpuModel[] = "gpuModel";
inline constexpr char kGpuSmArch[] = "gpuSmArch";
inline constexpr char kDeviceFingerprint[] = "deviceFingerprint";
inline constexpr char kOsVersion[] = "osVersion";
inline constexpr char kEngineInstalled[] = "engineInstalled";
inline constexpr char kEngineVariant[] = "engineVariant";
inline constexpr char kLauncherVersion[] = "launcherVersion";

// Texts of the host's own.
inline constexpr char kStateComplete[] = "complete";
inline constexpr char kApplyFailedText[] =
    "Failed to apply staging update. Is the engine still running?";

}  // namespace quellix::page_protocol
