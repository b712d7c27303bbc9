#pragma once
// The dialog list: one row per conversation partner, newest conversation at the top, computed in
// full from the conversation store whenever anything changes; only the rows that differ are
// announced.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Changed.h"
#include "chat/DialogRow.h"
#include "chat/ListChanges.h"
#include "driver/CsGlobals.h"
#include "scene/ScreenEvents.h"

namespace parlevo::scene {
class Canvas;
}

namespace parlevo::chat {

class InitListOfDialog final : public scene::ScreenListener {
public:
    // Registers itself on the canvas as its dialog list (and leaves it when destroyed).
    explicit InitListOfDialog(scene::Canvas& canvas);
    ~InitListOfDialog() override;

    // scene::ScreenListener: the rows, a typing line in a preview, the look.
    void previewChanged(int32_t dialog, const std::string& text) override;
    void listChanged() override;
    void modeChanged(int32_t mode) override;
    bool showsDialogList() const override;
    InitListOfDialog(const InitListOfDialog&) = delete;
    InitListOfDialog& operator=(const InitListOfDialog&) = delete;

    // Builds the rows again from the store; rowChanges hears of the rows that differ.
    void loadList();
    // Dialogs by the time of their last message, earliest first, then the dialogs without messages
    // in store order. The list shows it from the last element at the top.
    static std::vector<int32_t> setLine();
    // Position from the top of the row showing the name of that character; the number of rows when
    // none does.
    int32_t getNumberOfDialog(int32_t currentOrigin) const;
    // Preview of a group picture or voice message ("$image$" + sender + path): the sender in the
    // mode's neutral colour, a line break, "Фотография" or "Голосовое сообщение".
    static std::string getLastMessageInGroup(const std::string& inputStr);
    // The preview line of a dialog (typing line, last message or nothing).
    std::string previewText(int32_t origin) const;
    // The time element of a dialog, relative to now.
    static std::string timeText(int32_t origin);
    // Opens the conversation with the character of that name (dialog 0 when there is none).
    void TaskOnClick(const std::string& name);
    // A tap on the row of that dialog: opens the conversation with the name the row shows.
    void tapRow(int32_t origin);
    // Shows a typing step in the preview line of the row at that position (outside the rows: nothing).
    void setRowPreview(int32_t position, const std::string& text);
    // Puts the four row templates of a colour mode in place; the next rebuild uses them.
    void useTemplates(driver::CsGlobals::Mode mode);

    // Row templates: read / unread, with or without the separator towards an unread row below.
    std::string template_dialog;
    std::string templateUnreadDialog;
    std::string templateDialogWithoutLine;
    std::string templateUnreadWithLine;

    // Top to bottom. Every change goes through rowChanges.
    std::vector<DialogRow> rows;
    // Announces every change of rows.
    ListChanges rowChanges;
    // Screen size, pixels.
    int32_t screenWidth = 1080;
    int32_t screenHeight = 1920;
    // Announces whenever the rows change.
    platform::Changed changed;

private:
    // Width of a row's text area, pixels: the row without its avatar holder.
    float textAreaWidth() const;
    scene::Canvas& canvas_;
};

}  // namespace parlevo::chat
