#pragma once
// The colour mode and the layout metrics as one object the QML reads: the colours and icons of the
// fixed parts of the screens in the current mode, the look of any template by its name, and every
// size the screens need, computed from the window's size in physical pixels and given in QML's
// device-independent units. All properties change together and announce it with changed().
#include <algorithm>

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqml.h>

#include "settings/ColourModes.h"
#include "settings/LayoutMetrics.h"

class QJSEngine;
class QQmlEngine;
class QWindow;

namespace parlevo::app {

// A colour of the mode's tables; a size in physical pixels shown in QML units, never below 0 (on a
// low window a few of the formulas go negative, P - 95 for instance); a position in QML units; a
// font size in whole QML pixels (font.pixelSize is an integer).
#define PARLEVO_THEME_COLOUR(name, expr) \
    Q_PROPERTY(QColor name READ name NOTIFY changed) \
public: \
    QColor name() const { return toColor(colours().expr); }
#define PARLEVO_THEME_ICON(name, expr) \
    Q_PROPERTY(QString name READ name NOTIFY changed) \
public: \
    QString name() const { return toString(colours().expr); }
#define PARLEVO_THEME_SIZE(name, expr) \
    Q_PROPERTY(qreal name READ name NOTIFY changed) \
public: \
    qreal name() const { return units(expr); }
#define PARLEVO_THEME_POSITION(name, expr) \
    Q_PROPERTY(qreal name READ name NOTIFY changed) \
public: \
    qreal name() const { return position(expr); }
#define PARLEVO_THEME_FONT(name, expr) \
    Q_PROPERTY(int name READ name NOTIFY changed) \
public: \
    int name() const { return fontUnits(expr); }

class Theme : public QObject {
    Q_OBJECT
    Q_PROPERTY(int mode READ mode WRITE setMode NOTIFY changed)
    // "Classic", "Night" or "Special": the suffix of the mode's template names.
    Q_PROPERTY(QString modeName READ modeName NOTIFY changed)
    // As the mode selector shows it: "Классика", "Ночь", "Обсидиан".
    Q_PROPERTY(QString modeLabel READ modeLabel NOTIFY changed)
    Q_PROPERTY(double fontFactor READ fontFactor WRITE setFontFactor NOTIFY changed)
    // New achievements turn the unread badge gold with a dark count.
    Q_PROPERTY(bool newAchievements READ newAchievements WRITE setNewAchievements NOTIFY changed)
    // The window in physical pixels and the ratio of physical pixels to QML units.
    Q_PROPERTY(QSize windowSize READ windowSize WRITE setWindowSize NOTIFY changed)
    Q_PROPERTY(qreal devicePixelRatio READ devicePixelRatio WRITE setDevicePixelRatio NOTIFY changed)

    // The frame every screen shares.
    PARLEVO_THEME_COLOUR(barColour, frame.bars)
    PARLEVO_THEME_COLOUR(headerColour, frame.bars)
    PARLEVO_THEME_COLOUR(headerLineColour, frame.headerLine)
    PARLEVO_THEME_COLOUR(contentColour, frame.content)
    PARLEVO_THEME_COLOUR(cameraColour, frame.camera)

    // Headers with a back button. Icon tints multiply the picture: a white icon takes the tint.
    PARLEVO_THEME_ICON(backArrowIcon, header.backArrow.icon)
    PARLEVO_THEME_COLOUR(backArrowTint, header.backArrow.tint)
    PARLEVO_THEME_COLOUR(backLabelColour, header.backLabel)
    PARLEVO_THEME_COLOUR(titleColour, header.title)
    PARLEVO_THEME_COLOUR(statusColour, header.statusLine)
    PARLEVO_THEME_COLOUR(badgeColour, header.badge)
    PARLEVO_THEME_ICON(infoIcon, header.infoButton.icon)
    PARLEVO_THEME_COLOUR(infoTint, header.infoButton.tint)
    Q_PROPERTY(QString badgeIcon READ badgeIcon NOTIFY changed)
    Q_PROPERTY(QColor badgeCountColour READ badgeCountColour NOTIFY changed)

    // The dialog list's header.
    PARLEVO_THEME_ICON(achievementsIcon, listHeader.achievementsButton.icon)
    PARLEVO_THEME_COLOUR(achievementsTint, listHeader.achievementsButton.tint)
    PARLEVO_THEME_ICON(settingsIcon, listHeader.settingsButton.icon)
    PARLEVO_THEME_COLOUR(settingsTint, listHeader.settingsButton.tint)
    PARLEVO_THEME_COLOUR(listTitleColour, listHeader.title)

    // The settings list's fixed rows.
    PARLEVO_THEME_COLOUR(plainRowColour, settings.plainRowBackground)
    PARLEVO_THEME_COLOUR(plainRowLineColour, settings.plainRowLine)
    PARLEVO_THEME_COLOUR(hintTextColour, settings.hintText)
    PARLEVO_THEME_COLOUR(captionColour, settings.captionBackground)
    PARLEVO_THEME_COLOUR(captionTextColour, settings.captionText)
    PARLEVO_THEME_COLOUR(selectorColour, settings.selectorBackground)
    PARLEVO_THEME_COLOUR(selectorTextColour, settings.selectorText)
    PARLEVO_THEME_ICON(selectorLeftArrow, settings.selectorLeftArrow)
    PARLEVO_THEME_ICON(selectorRightArrow, settings.selectorRightArrow)
    PARLEVO_THEME_COLOUR(selectorLineColour, settings.selectorLine)
    PARLEVO_THEME_COLOUR(fillerColour, settings.filler)
    PARLEVO_THEME_COLOUR(buttonRowColour, settings.buttonRowBackground)
    PARLEVO_THEME_COLOUR(buttonRowTextColour, settings.buttonRowText)

    // The window and the bars of every screen.
    PARLEVO_THEME_SIZE(windowWidth, windowSize_.width())
    PARLEVO_THEME_SIZE(windowHeight, windowSize_.height())
    // The desktop form: the list on the left, the other screens in the pane on the right, their
    // rows in a column of the reading width.
    Q_PROPERTY(bool wide READ wide NOTIFY changed)
    PARLEVO_THEME_SIZE(listPaneWidth, panes_.listWidth)
    PARLEVO_THEME_SIZE(paneX, panes_.paneX)
    PARLEVO_THEME_SIZE(paneWidth, panes_.paneWidth)
    PARLEVO_THEME_SIZE(readingWidth, panes_.readingWidth)
    PARLEVO_THEME_SIZE(statusBarHeight, platform_.HeightStatusBar)
    PARLEVO_THEME_SIZE(navigationBarHeight, platform_.HeightBottomPanel)
    PARLEVO_THEME_SIZE(headerHeight, platform_.HeightTopPanel)
    PARLEVO_THEME_SIZE(pictureBarHeight, platform_.HeightStatuBarImage)

    // Fonts. fontText is the message text with the player's factor; titles and header labels
    // keep their size whatever the factor.
    PARLEVO_THEME_FONT(fontText, sizes_.D)
    PARLEVO_THEME_FONT(fontTime, sizes_.T)
    PARLEVO_THEME_FONT(fontName, sizes_.dialogInList.nameFont)
    PARLEVO_THEME_FONT(fontDuration, sizes_.voiceMessages.durationFont)
    PARLEVO_THEME_FONT(fontTitle, platform_.FontSizeNavigationBar)
    PARLEVO_THEME_FONT(fontLabel, platform_.FontSizeText)
    PARLEVO_THEME_FONT(fontStatus, fixed_.conversationHeader.statusFont)
    PARLEVO_THEME_FONT(fontHint, settingsList_.hint.textFont)
    PARLEVO_THEME_FONT(fontGauge, sizes_.achives.gaugeFont)
    PARLEVO_THEME_FONT(fontAchievementTitle, sizes_.achives.titleFont)
    PARLEVO_THEME_FONT(fontAchievementTitleMin, sizes_.achives.titleMinFont)
    PARLEVO_THEME_FONT(fontDescription, sizes_.achives.descriptionFont)
    PARLEVO_THEME_FONT(fontDescriptionMin, sizes_.achives.descriptionMinFont)

    // Dialog list rows and header.
    PARLEVO_THEME_SIZE(rowHeight, sizes_.dialogInList.height)
    PARLEVO_THEME_SIZE(avatar, sizes_.dialogInList.avatar)
    PARLEVO_THEME_SIZE(avatarHolderWidth, sizes_.dialogInList.avatarHolderWidth)
    PARLEVO_THEME_SIZE(rowHeaderLineHeight, sizes_.dialogInList.headerLineHeight)
    PARLEVO_THEME_SIZE(rowPreviewLineHeight, sizes_.dialogInList.previewLineHeight)
    PARLEVO_THEME_SIZE(rowTextSpacing, sizes_.dialogInList.textSpacing)
    PARLEVO_THEME_SIZE(listHeaderButton, fixed_.listHeader.achievementsButton)
    PARLEVO_THEME_SIZE(listSettingsButton, fixed_.listHeader.settingsButton)
    PARLEVO_THEME_SIZE(listTitleWidth, fixed_.listHeader.titleWidth)
    PARLEVO_THEME_SIZE(listTitleHeight, fixed_.listHeader.titleHeight)

    // Back buttons: settings and achievements headers are P high, the conversation's P - 25.
    PARLEVO_THEME_SIZE(backButtonWidth, fixed_.backHeader.back.width)
    PARLEVO_THEME_SIZE(backButtonHeight, fixed_.backHeader.back.height)
    PARLEVO_THEME_SIZE(conversationBackButtonHeight, fixed_.conversationHeader.back.height)
    PARLEVO_THEME_SIZE(backArrow, fixed_.backHeader.back.arrow)
    PARLEVO_THEME_SIZE(badge, fixed_.backHeader.back.badge)
    PARLEVO_THEME_SIZE(backLabelWidth, fixed_.backHeader.back.labelWidth)
    PARLEVO_THEME_SIZE(backSpacing, fixed_.backHeader.back.spacing)
    PARLEVO_THEME_SIZE(infoButton, fixed_.backHeader.infoButton)

    // The conversation.
    PARLEVO_THEME_SIZE(titleBlockWidth, fixed_.conversationHeader.titleBlockWidth)
    PARLEVO_THEME_SIZE(titleBlockHeight, fixed_.conversationHeader.titleBlockHeight)
    PARLEVO_THEME_SIZE(headerAvatar, fixed_.conversationHeader.avatar)
    PARLEVO_THEME_SIZE(messageMargin, fixed_.messageList.marginHorizontal)
    PARLEVO_THEME_SIZE(messageMarginVertical, fixed_.messageList.marginVertical)
    PARLEVO_THEME_SIZE(messageSpacing, fixed_.messageList.spacing)
    PARLEVO_THEME_SIZE(timeLineHeight, sizes_.E)
    // A bubble is 25 pixels wider than its text: half of it on each side.
    PARLEVO_THEME_SIZE(bubblePadding, 12.5)
    PARLEVO_THEME_SIZE(bubbleRadius, sizes_.T)
    PARLEVO_THEME_SIZE(playControl, sizes_.voiceMessages.playControl)
    PARLEVO_THEME_SIZE(playIcon, sizes_.voiceMessages.playIcon)
    PARLEVO_THEME_SIZE(voiceBubbleWidth, sizes_.voiceMessages.bubbleWidth)
    PARLEVO_THEME_SIZE(groupAvatar, sizes_.groupTextMessages.avatar)

    // The picture viewer's header.
    PARLEVO_THEME_SIZE(viewerBackWidth, sizes_.imageFullScreen.backButtonWidth)
    PARLEVO_THEME_SIZE(viewerBackHeight, sizes_.imageFullScreen.backButtonHeight)
    PARLEVO_THEME_SIZE(viewerArrow, sizes_.imageFullScreen.arrow)
    PARLEVO_THEME_POSITION(viewerLabelX, sizes_.imageFullScreen.labelX)

    // Achievement rows and the panels.
    PARLEVO_THEME_SIZE(achievementRowHeight, sizes_.achives.height)
    PARLEVO_THEME_SIZE(achievementBodyHeight, sizes_.achives.bodyHeight)
    PARLEVO_THEME_SIZE(gauge, sizes_.achives.gauge)
    PARLEVO_THEME_SIZE(gaugeTextHolder, sizes_.achives.gaugeTextHolder)
    PARLEVO_THEME_SIZE(errorButtonHeight, sizes_.errorNotConnection.buttonHeight)
    PARLEVO_THEME_SIZE(errorButtonWidth, sizes_.errorNotConnection.buttonWidth)

    // The settings list.
    PARLEVO_THEME_SIZE(settingsRowHeight, settingsList_.plainRowHeight)
    PARLEVO_THEME_SIZE(switchLabelWidth, sizes_.switchers.labelWidth)
    PARLEVO_THEME_SIZE(switchWidth, switchSize().width())
    PARLEVO_THEME_SIZE(switchHeight, switchSize().height())
    PARLEVO_THEME_SIZE(switchKnob, switchKnobSize())
    PARLEVO_THEME_SIZE(hintRowHeight, settingsList_.hint.height)
    PARLEVO_THEME_SIZE(hintIcon, settingsList_.hint.icon)
    PARLEVO_THEME_SIZE(hintTextWidth, settingsList_.hint.textWidth)
    PARLEVO_THEME_SIZE(sliderWidth, settingsList_.slider.width)
    PARLEVO_THEME_SIZE(sliderHandle, sliderHandleSize())
    PARLEVO_THEME_SIZE(selectorArrow, settingsList_.A)
    PARLEVO_THEME_SIZE(modeValueWidth, settingsList_.modeSelector.valueWidth)
    PARLEVO_THEME_POSITION(modeLeftArrowX, settingsList_.modeSelector.leftArrowX)
    PARLEVO_THEME_POSITION(modeValueX, settingsList_.modeSelector.valueX)
    PARLEVO_THEME_POSITION(modeRightArrowX, settingsList_.modeSelector.rightArrowX)
    PARLEVO_THEME_SIZE(fontCaptionWidth, settingsList_.fontSelector.captionWidth)
    PARLEVO_THEME_SIZE(fontValueWidth, settingsList_.fontSelector.valueWidth)
    PARLEVO_THEME_POSITION(fontLeftArrowX, settingsList_.fontSelector.leftArrowX)
    PARLEVO_THEME_POSITION(fontValueX, settingsList_.fontSelector.valueX)
    PARLEVO_THEME_POSITION(fontRightArrowX, settingsList_.fontSelector.rightArrowX)
    PARLEVO_THEME_SIZE(fillerHeight, settingsList_.filler.height)
    PARLEVO_THEME_SIZE(buttonRowHeight, settingsList_.buttonRow.height)
    Q_PROPERTY(QString switchKnobIcon READ switchKnobIcon NOTIFY changed)

    // The alert dialogs: the content and title colours of the mode, the switch's accent for the
    // buttons, over the screens dimmed.
    Q_PROPERTY(QColor alertColour READ contentColour NOTIFY changed)
    Q_PROPERTY(QColor alertTextColour READ titleColour NOTIFY changed)
    Q_PROPERTY(QColor alertAccentColour READ alertAccentColour NOTIFY changed)
    Q_PROPERTY(QColor dimColour READ dimColour CONSTANT)
    // A button that throws something away for good (the restart): white on a red that reads in
    // every mode, so it never passes for the cancel beside it.
    Q_PROPERTY(QColor destructiveColour READ destructiveColour CONSTANT)
    Q_PROPERTY(QColor destructiveTextColour READ destructiveTextColour CONSTANT)
    // The picture viewer and the story's picture are drawn over black in every mode.
    Q_PROPERTY(QColor viewerColour READ viewerColour CONSTANT)
    Q_PROPERTY(QColor viewerPanelColour READ viewerPanelColour CONSTANT)
    Q_PROPERTY(QColor viewerLabelColour READ viewerLabelColour CONSTANT)
    Q_PROPERTY(QColor viewerHintColour READ viewerHintColour CONSTANT)
    // The disc in place of an avatar that is not there (yet).
    Q_PROPERTY(QColor placeholderColour READ placeholderColour CONSTANT)

public:
    explicit Theme(QObject* parent = nullptr);

    int mode() const { return static_cast<int>(mode_); }
    QString modeName() const;
    QString modeLabel() const { return toString(colours().settings.modeLabel); }
    double fontFactor() const { return static_cast<double>(fontFactor_); }
    bool newAchievements() const { return newAchievements_; }
    QSize windowSize() const { return windowSize_; }
    qreal devicePixelRatio() const { return devicePixelRatio_; }
    bool wide() const { return panes_.wide; }
    QString badgeIcon() const;
    QColor badgeCountColour() const;
    QString switchKnobIcon() const;
    QColor alertAccentColour() const;
    static QColor dimColour() { return QColor(0, 0, 0, 0x66); }
    static QColor destructiveColour() { return QColor(0xC6, 0x28, 0x28); }
    static QColor destructiveTextColour() { return QColor(0xFF, 0xFF, 0xFF); }
    static QColor viewerColour() { return QColor(0, 0, 0); }
    static QColor viewerPanelColour() { return QColor::fromRgbF(0, 0, 0, 0.55f); }
    static QColor viewerLabelColour() { return QColor(0xE0, 0xE0, 0xE0); }
    static QColor viewerHintColour() { return QColor(0xC8, 0xC8, 0xC8); }
    static QColor placeholderColour() { return QColor(0x80, 0x80, 0x80); }

    // A mode outside Classic, Night and Special is drawn as Classic.
    void setMode(int mode);
    // Factors of 0 or less are refused.
    void setFontFactor(double factor);
    void setNewAchievements(bool on);
    // An empty size is refused: the window is not laid out yet.
    void setWindowSize(QSize physicalPixels);
    void setDevicePixelRatio(qreal ratio);

    // The mode and font factor the store holds (the progress file's).
    Q_INVOKABLE void followStore();
    // Keeps the metrics on the window's size and pixel ratio from now on.
    void followWindow(QWindow* window);

    // The look of a template as the models name it ("ReceivedNight"): background, text,
    // secondaryText, accent, onAccent, track, separator, link, highlight, border (colours), playIcon,
    // pauseIcon (resource names), stem, mode and known (false for a name that is no template; the
    // look is then a received bubble's).
    Q_INVOKABLE QVariantMap look(const QString& templateName) const;

    // The tables behind the properties, for the C++ side.
    const settings::PlatformSettings& platformSettings() const { return platform_; }
    const settings::TemplateSizes& templateSizes() const { return sizes_; }

signals:
    void changed();

private:
    static QColor toColor(settings::Rgba c) { return QColor(c.r, c.g, c.b, c.a); }
    static QString toString(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
    const settings::ModeColours& colours() const { return settings::modeColours(mode_); }
    qreal units(double physical) const { return std::max(0.0, physical) / devicePixelRatio_; }
    qreal position(double physical) const { return physical / devicePixelRatio_; }
    int fontUnits(int32_t physical) const;
    QSize switchSize() const;
    int32_t switchKnobSize() const;
    int32_t sliderHandleSize() const;
    // Each changes one input and says whether it changed; the callers announce it once.
    bool applyMode(int mode);
    bool applyFontFactor(double factor);
    bool applyWindowSize(QSize physicalPixels);
    bool applyDevicePixelRatio(qreal ratio);
    void recompute();
    void updateFromWindow();

    settings::Mode mode_ = settings::Mode::Classic;
    float fontFactor_ = 1.0f;
    bool newAchievements_ = false;
    QSize windowSize_{1080, 1920};
    qreal devicePixelRatio_ = 1.0;
    QPointer<QWindow> window_;

    settings::PaneLayout panes_;
    settings::PlatformSettings platform_;
    settings::FixedParts fixed_;
    settings::TemplateSizes sizes_;
    settings::SettingsListLayout settingsList_;
};

// QML's singleton Theme: the theme of the game the engine was given (GameHost::exposeTo).
struct ThemeSingleton {
    Q_GADGET
    QML_FOREIGN(parlevo::app::Theme)
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
public:
    static Theme* create(QQmlEngine* engine, QJSEngine* js);
};

#undef PARLEVO_THEME_COLOUR
#undef PARLEVO_THEME_ICON
#undef PARLEVO_THEME_SIZE
#undef PARLEVO_THEME_POSITION
#undef PARLEVO_THEME_FONT

}  // namespace parlevo::app
