#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>

#include "main/app/GpuDriver.h"
#include "tests/double/TempFolder.h"

namespace {

// A system root with DRM devices bound to the given drivers, the way sysfs
// links them (card -> device -> driver -> .../drivers/NAME).
struct FakeSystem {
    TempFolder root;

    void driverVersionFile() { root.write("proc/driver/nvidia/version", "NVRM version: NVIDIA UNIX x86_64 550.120\n"); }
    void drmDevice(const std::string& card, const std::string& driver)
    {
        namespace fs = std::filesystem;
        const std::string pci = root.makeFolder("sys/devices/pci0000:00/pci-" + card);
        root.makeFolder("sys/bus/pci/drivers/" + driver);
        fs::create_directory_symlink("../../../bus/pci/drivers/" + driver, pci + "/driver");
        const std::string node = root.makeFolder("sys/devices/pci0000:00/pci-" + card + "/drm/" + card);
        fs::create_directory_symlink("../..", node + "/device");
        root.makeFolder("sys/class/drm");
        fs::create_directory_symlink(node, root / ("sys/class/drm/" + card));
    }
};

auto unsetExcept(std::set<std::string> set)
{
    return [set = std::move(set)](const char* name) { return set.count(name) > 0; };
}

} // namespace

TEST(GpuDriver, TheNvidiaProprietaryDriverShowsByItsVersionFileOrADrmDevice)
{
    FakeSystem none;
    none.drmDevice("card0", "i915");
    none.drmDevice("renderD128", "i915");
    EXPECT_EQ(GpuDriver::nvidiaProprietary(none.root.path()), std::nullopt);

    FakeSystem versionFile;
    versionFile.driverVersionFile();
    EXPECT_EQ(GpuDriver::nvidiaProprietary(versionFile.root.path()), "/proc/driver/nvidia/version");

    // A laptop's second GPU: only one of the devices is NVIDIA's.
    FakeSystem hybrid;
    hybrid.drmDevice("card0", "i915");
    hybrid.drmDevice("card1", "nvidia");
    EXPECT_EQ(GpuDriver::nvidiaProprietary(hybrid.root.path()), "/sys/class/drm/card1 is driven by nvidia");

    // The free driver for the same cards is not the one with the fault.
    FakeSystem nouveau;
    nouveau.drmDevice("card0", "nouveau");
    EXPECT_EQ(GpuDriver::nvidiaProprietary(nouveau.root.path()), std::nullopt);

    // No /sys or /proc at all (a bare chroot).
    TempFolder empty;
    EXPECT_EQ(GpuDriver::nvidiaProprietary(empty.path()), std::nullopt);
}

TEST(GpuDriver, OnNvidiaSharedMemoryBuffersUnlessThePlayerChoseARenderer)
{
    FakeSystem nvidia;
    nvidia.driverVersionFile();
    FakeSystem intel;
    intel.drmDevice("card0", "i915");
    const GpuDriver::Setting sharedMemory{
        "WEBKIT_DMABUF_RENDERER_FORCE_SHM", "1",
        "the NVIDIA proprietary driver is in use (/proc/driver/nvidia/version), which cannot give the engine its GPU "
        "buffers"};

    const struct {
        const char* chosen; // the player's variable, or none
        bool isRendererChoice;
    } variables[] = {
        {nullptr, false},
        {"WEBKIT_DISABLE_DMABUF_RENDERER", true},
        {"WEBKIT_FORCE_DMABUF_RENDERER", true},
        {"WEBKIT_DMABUF_RENDERER_FORCE_SHM", true},
        {"WEBKIT_DMABUF_RENDERER_DISABLE_GBM", true},
        {"WEBKIT_DISABLE_COMPOSITING_MODE", true},
        {"WEBKIT_FORCE_COMPOSITING", true},
        // Unrelated engine variables are no choice of renderer.
        {"WEBKIT_DEBUG", false},
        {"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", false},
    };
    for (const auto& v : variables) {
        SCOPED_TRACE(v.chosen ? v.chosen : "(none)");
        const auto isSet = unsetExcept(v.chosen ? std::set<std::string>{v.chosen} : std::set<std::string>{});
        const auto onNvidia = GpuDriver::rule(nvidia.root.path(), isSet);
        if (v.isRendererChoice) EXPECT_EQ(onNvidia, std::nullopt);
        else EXPECT_EQ(onNvidia, sharedMemory);
        EXPECT_EQ(GpuDriver::rule(intel.root.path(), isSet), std::nullopt);
    }
}
