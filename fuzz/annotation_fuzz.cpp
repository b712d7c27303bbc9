// A history line with its date annotation, "text[days;HH:mm]".
#include <cstdint>
#include <stdexcept>
#include <string>

#include "FuzzSupport.h"
#include "driver/mainComposition.h"

using namespace parlevo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Harness& h = fuzz::harness();
    // std::invalid_argument is the accepted answer to a malformed line. Any other exception leaves
    // the target and ends the run, so a new refusal type must be caught here too.
    try {
        const auto line = driver::mainComposition::splitAnnotation(std::string(reinterpret_cast<const char*>(data), size));
        (void)driver::mainComposition::annotatedTime(line, h.clock.now()).toIso();
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
