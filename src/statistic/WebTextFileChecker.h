#pragma once
// The exchange with the statistics server: the achievement percentages, statistics uploads and
// error reports, each a GET request whose outcome is logged when it arrives.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scene/Canvas.h"

namespace parlevo::platform {
class Http;
}

namespace parlevo::statistic {

class WebTextFileChecker final : public scene::ServerExchange {
public:
    // The server address and the digest text the server checks uploads with, as the build set them.
    static std::string defaultBaseURL();
    static std::string uploadDigest();

    // `baseURL` gets a final "/" when it lacks one. `http` must outlive every request started here.
    explicit WebTextFileChecker(platform::Http& http, std::string baseURL = defaultBaseURL());

    // GET baseURL + "achievments.txt"; a good answer updates the percentages of `ma` and sets its
    // FirstDataLoad. While one download is on its way no other is sent: `ma` waits for that one.
    void start(managerAchievements& ma) override;
    // GET baseURL + "statistic.php" with the record and the flags as they are now.
    void sendAchivToServer(managerAchievements& ma, statistic& st) override;
    // GET baseURL + "errorController.php" with the session and the report text.
    void sendErrorToServer(const std::string& text, const std::string& session) override;

    // Downloads still on their way to `ma` leave it alone: for a manager about to be destroyed.
    // Their outcome is still logged.
    void forget(const managerAchievements& ma) override;

    // A value as one part of a query: letters, digits and "-._~" stay, every other byte becomes
    // "%" and two upper-case hex digits (a blank is "%20", never "+").
    static std::string percentEncode(std::string_view text);
    // The digest of an upload: MD5 of the session, the digest text and the achievement string, in
    // lower-case hex. The server checks it by the same rule.
    static std::string uploadHash(std::string_view session, std::string_view achiv,
                                  std::string_view digestText = uploadDigest());

    const std::string& baseURL() const { return baseURL_; }

private:
    // Where a download puts its result; forget() takes managers out.
    struct Target {
        std::vector<managerAchievements*> mas;
        bool answered = false;
    };

    platform::Http& http_;
    std::string baseURL_;
    std::vector<std::weak_ptr<Target>> downloads_;
};

}  // namespace parlevo::statistic
