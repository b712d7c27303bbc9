// A stored message text, read as the conversation and the dialog list read it; what the writers
// produce reads back as written.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "driver/StoredMessage.h"
#include "platform/Text.h"

using namespace parlevo;
using driver::StoredMessage;

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)fuzz::harness();
    const std::string input(reinterpret_cast<const char*>(data), size);
    for (const bool group : {false, true}) {
        const StoredMessage m = driver::readStored(input, group);
        (void)m.resourceName();
        const StoredMessage p = driver::readPreview(input, group);
        require(!p.sender.empty() || (p.kind != StoredMessage::Kind::GroupText));
        // A resource is its path without the extension.
        require(m.resource.size() <= m.path.size());
    }
    (void)driver::readGroupMediaPreview(input);

    if (!platform::text::isValidUtf8(input)) return 0;
    if (!platform::text::endsWith(input, driver::marker::ReadMore)) {
        const StoredMessage sent = driver::readStored(driver::storedSent(input), false);
        require(sent.kind == StoredMessage::Kind::Sent && sent.text == input);
    }
    for (const std::string_view sender : {driver::marker::Devo, driver::marker::Varu}) {
        const StoredMessage line = driver::readStored(driver::storedGroupLine(sender, input), true);
        require(line.sender == sender && line.text == input);
        require(line.kind == StoredMessage::Kind::GroupText || line.kind == StoredMessage::Kind::GroupLink);
    }
    return 0;
}
