// The archive module's entry point, loaded by ModuleArchiveExtractor.
#include "platform/linux/LibarchiveExtractor.h"
#include "platform/linux/ModuleArchiveExtractor.h"

extern "C" __attribute__((visibility("default"))) platform::ArchiveExtractor* vesk_make_archive_extractor()
{
    return new platform::posix::LibarchiveExtractor();
}
