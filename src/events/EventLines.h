#pragma once
// The JSON lines of what happens in a game: one object per line with "at" (local time) and "event".
// parlevo-cli run prints them for its scripted sessions and the window prints them with --events;
// both front ends take them from here. The names stay in parlevo::cli, the namespace of the lines.
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "driver/StoreListener.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/Http.h"
#include "platform/Json.h"
#include "scene/Canvas.h"

namespace parlevo::driver {
class mainComposition;
}

namespace parlevo::cli {

// An answer map as {"text":state,...}, in the map's order.
inline void writeAnswers(platform::json::LineWriter& w, const std::map<std::string, int32_t>& answers) {
    w.startObject();
    for (const auto& [text, state] : answers) {
        w.key(text);
        w.integer(state);
    }
    w.endObject();
}

// One output line: {"at":...,"event":...,...}.
class Event {
public:
    Event(std::string_view name, platform::DateTime at) {
        w.startObject();
        w.key("at");
        w.string(at.toIso());
        w.key("event");
        w.string(name);
    }
    Event& str(std::string_view k, std::string_view v) {
        w.key(k);
        w.string(v);
        return *this;
    }
    Event& num(std::string_view k, int64_t v) {
        w.key(k);
        w.integer(v);
        return *this;
    }
    Event& flag(std::string_view k, bool v) {
        w.key(k);
        w.boolean(v);
        return *this;
    }
    platform::json::LineWriter w;
    std::string done() {
        w.endObject();
        return w.text();
    }
};

class Printer {
public:
    Printer(std::ostream& out, const platform::Clock& clock) : out_(out), clock_(clock) {}
    Event make(std::string_view name) const { return Event(name, clock_.now()); }
    void print(Event& e) { out_ << e.done() << '\n' << std::flush; }
    // A prepared line (the store dump).
    void raw(const std::string& line) { out_ << line << '\n' << std::flush; }

private:
    std::ostream& out_;
    const platform::Clock& clock_;
};

// Reports every request and response before passing them on.
class LoggingHttp final : public platform::Http {
public:
    LoggingHttp(std::unique_ptr<platform::Http> inner, Printer& printer) : inner_(std::move(inner)), printer_(printer) {}
    void get(const std::string& url, std::function<void(const platform::HttpResult&)> done) override {
        Event e = printer_.make("request");
        printer_.print(e.str("url", url));
        inner_->get(url, [this, url, done = std::move(done)](const platform::HttpResult& r) {
            Event resp = printer_.make("response");
            printer_.print(resp.str("url", url).flag("ok", r.ok).str("text", r.ok ? r.text : r.error));
            done(r);
        });
    }
    void poll() override { inner_->poll(); }
    size_t pending() const override { return inner_->pending(); }

private:
    std::unique_ptr<platform::Http> inner_;
    Printer& printer_;
};

// Reports every error report before it goes to the server.
class ReportingServer final : public scene::ServerExchange {
public:
    ReportingServer(scene::ServerExchange& inner, Printer& printer) : inner_(inner), printer_(printer) {}
    void start(statistic::managerAchievements& ma) override { inner_.start(ma); }
    void sendAchivToServer(statistic::managerAchievements& ma, statistic::statistic& st) override {
        inner_.sendAchivToServer(ma, st);
    }
    void forget(const statistic::managerAchievements& ma) override { inner_.forget(ma); }
    void sendErrorToServer(const std::string& text, const std::string& session) override {
        Event e = printer_.make("error");
        printer_.print(e.str("text", text));
        inner_.sendErrorToServer(text, session);
    }

private:
    scene::ServerExchange& inner_;
    Printer& printer_;
};

// Hears of the messages the store takes and watches the choices, the overlay and the achievements;
// prints what changed.
class Observer final : public driver::StoreListener {
public:
    explicit Observer(Printer& p);
    ~Observer() override;
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;

    void messageAppended(int32_t dialog, size_t index) override { stored_.emplace(dialog, index); }
    // What a replaced store held is not news; what it takes from now on is.
    void storeReset() override { stored_.clear(); }

    // Prints what changed since the last check; without a game only the store is looked at.
    void check(const scene::Canvas* canvas, driver::mainComposition* driver);
    // A fresh store (restart of the process or of the story): nothing in it is news.
    void forget();

private:
    // The messages stored since the last check, by dialog, then in the order stored.
    void messages();
    void choices();
    void overlay(const scene::Canvas& canvas);
    void achievements(driver::mainComposition& driver);

    Printer& printer_;
    std::set<std::pair<int32_t, size_t>> stored_;
    std::map<int32_t, std::string> offered_;
    std::map<int32_t, platform::DateTime> achieved_;
    bool primedAchievements_ = false;
    bool ended_ = false;
    std::string overlayPicture_;
};

}  // namespace parlevo::cli
