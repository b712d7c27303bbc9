/*
 * Talks to the statistics server through GET requests: it downloads the achievements text for the
 * managers that wait for it, and uploads statistics and error reports as query parameters. Replies
 * arrive in callbacks that hold no pointer to this object, and those of the uploads only log the
 * outcome. A download's Target is kept alive by its callback, while downloads_ holds weak
 * references through which start can join a request still under way. A Target holds bare manager
 * pointers, so a manager has to be passed to forget before it is destroyed.
 */
#include "statistic/WebTextFileChecker.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <utility>

#include "platform/Http.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "statistic/managerAchievements.h"
#include "statistic/statistic.h"

#if defined(__APPLE__)
#include <TargetConditionals.h>
#endif

#if !defined(PARLEVO_SERVER_BASE_URL) || !defined(PARLEVO_UPLOAD_DIGEST)
#error "PARLEVO_SERVER_BASE_URL and PARLEVO_UPLOAD_DIGEST come from the build (CMake cache variables)"
#endif

namespace parlevo::statistic {
namespace {

// The server tells the uploads of the two phone systems apart.
constexpr const char* PlatformCode =
#if defined(__ANDROID__)
    "2";
#elif defined(__APPLE__) && TARGET_OS_IPHONE
    "1";
#else
    "0";
#endif

// Runs before percentEncode, which keeps an underscore but would turn a blank into %20.
std::string blanksToUnderscores(std::string s) {
    std::replace(s.begin(), s.end(), ' ', '_');
    return s;
}

// The separator stands only between entries, so an empty list gives an empty text.
std::string joinTimes(const std::vector<platform::DateTime>& times) {
    std::string out;
    for (size_t i = 0; i < times.size(); ++i) {
        if (i > 0) out += ';';
        out += times[i].toString();
    }
    return out;
}

// {3, 7} becomes 3;7, which percentEncode then turns into 3%3B7.
std::string joinTrack(const std::vector<int32_t>& track) {
    std::string out;
    for (size_t i = 0; i < track.size(); ++i) {
        if (i > 0) out += ';';
        out += std::to_string(track[i]);
    }
    return out;
}


}  // namespace

std::string WebTextFileChecker::defaultBaseURL() { return PARLEVO_SERVER_BASE_URL; }
std::string WebTextFileChecker::uploadDigest() { return PARLEVO_UPLOAD_DIGEST; }

WebTextFileChecker::WebTextFileChecker(platform::Http& http, std::string baseURL)
    : http_(http), baseURL_(std::move(baseURL)) {
    // File names are appended directly to the base, so it has to end in a slash; an empty base
    // stays empty.
    if (!baseURL_.empty() && baseURL_.back() != '/') baseURL_ += '/';
}

std::string WebTextFileChecker::percentEncode(std::string_view text) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, a byte from 0x80 up is negative, and without this cast the shift
        // below would index outside Hex. The two UTF-8 bytes D0 AF become %D0%AF, and a blank
        // becomes %20.
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            out += Hex[byte >> 4];
            out += Hex[byte & 0x0F];
        }
    }
    return out;
}

// Session, digest and achievements are joined in this order as raw text, before any
// percent-encoding; another order or the encoded form would give a different hash.
std::string WebTextFileChecker::uploadHash(std::string_view session, std::string_view achiv,
                                           std::string_view digestText) {
    std::string s = statistic::CreateMD5(std::string(session) + std::string(digestText) + std::string(achiv));
    std::transform(s.begin(), s.end(), s.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return s;
}

void WebTextFileChecker::start(managerAchievements& ma) {
    // Every reached state asks until one download has succeeded; a server that hangs must not
    // collect one request per state, so a download on its way serves all who ask meanwhile.
    for (const auto& weak : downloads_) {
        if (const auto waiting = weak.lock(); waiting && !waiting->answered) {
            // A manager already waiting is not added twice, so one reply updates it once.
            if (std::find(waiting->mas.begin(), waiting->mas.end(), &ma) == waiting->mas.end())
                waiting->mas.push_back(&ma);
            return;
        }
    }
    const std::string url = baseURL_ + "achievments.txt";
    // This local reference ends with the method; the copy in the callback keeps the Target alive.
    // Once the callback is released the weak reference expires, and the next call starts a new
    // download.
    auto target = std::make_shared<Target>(Target{{&ma}});
    std::erase_if(downloads_, [](const std::weak_ptr<Target>& t) { return t.expired(); });
    downloads_.push_back(target);
    http_.get(url, [target](const platform::HttpResult& r) {
        // Set before the managers are called: if one of them leads back into start, it gets a new
        // download instead of growing the list this loop is walking.
        target->answered = true;
        if (!r.ok) {
            platform::Log::warning("Error during load server: " + r.error);
            return;
        }
        platform::Log::info("Load from server: " + r.text);
        for (managerAchievements* waiting : target->mas) {
            // Each manager has its own try, so a failure in one does not keep the text from the
            // rest, and FirstDataLoad is reached only after an update that went through.
            try {
                waiting->updateAchievments(r.text);
            } catch (const std::exception& e) {
                // A text of another shape: the next reached state asks again.
                platform::Log::warning(std::string("Error during load server: ") + e.what());
                continue;
            }
            waiting->FirstDataLoad(true);
        }
    });
}

// The request itself goes on; if its list is left empty, a successful reply is only logged.
void WebTextFileChecker::forget(const managerAchievements& ma) {
    for (const auto& weak : downloads_)
        if (const auto target = weak.lock()) std::erase(target->mas, &ma);
}

void WebTextFileChecker::sendAchivToServer(managerAchievements& ma, statistic& st) {
    const std::string session = st.getSession();
    const std::string achiv = ma.buildAchivStr();
    // The hash is made from the same two strings that go into the address below, so it matches
    // what is sent even if the managers change later.
    const std::string hash = uploadHash(session, achiv);
    // Built now, so the upload carries the statistics of this moment.
    std::string url = baseURL_ + "statistic.php";
    url += "?session=" + percentEncode(session);
    url += "&achiv=" + percentEncode(achiv);
    url += "&hash=" + hash;
    url += "&start=" + percentEncode(blanksToUnderscores(st.StartDate().toString()));
    url += "&track=" + percentEncode(joinTrack(st.Track()));
    url += "&minimizations=" + percentEncode(blanksToUnderscores(joinTimes(st.Minimizations())));
    url += "&maximizations=" + percentEncode(blanksToUnderscores(joinTimes(st.Maximizations())));
    url += "&end=" + percentEncode(platform::now().toString());
    url += std::string("&p=") + PlatformCode;
    url += "&r=" + std::to_string(st.Restart());
    platform::Log::debug("Statistics upload: " + url);
    // The address already holds copies of all values and the callback captures nothing, so ma and
    // st need not outlive the request.
    http_.get(url, [](const platform::HttpResult& r) {
        if (r.ok)
            platform::Log::info("Upload from server: " + r.text);
        else
            platform::Log::warning("Error during load server: " + r.error);
    });
}

// Encoding keeps the message inside its own parameter: a&b is sent as a%26b, not as the start of
// another one. A failed send is only logged and not reported through here again, so a lost
// connection does not breed further reports.
void WebTextFileChecker::sendErrorToServer(const std::string& text, const std::string& session) {
    const std::string url =
        baseURL_ + "errorController.php" + "?session=" + percentEncode(session) + "&text=" + percentEncode(text);
    http_.get(url, [](const platform::HttpResult& r) {
        if (r.ok)
            platform::Log::info("Upload error to server: " + r.text);
        else
            platform::Log::warning("Error during send error to server: " + r.error);
    });
}

}  // namespace parlevo::statistic
