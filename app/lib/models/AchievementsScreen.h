#pragma once
// The achievements screen for QML: its rows (title, description, the agreement sentence, the gauge
// with its text and fill), what the content shows (rows or one of the two panels) and where a
// panel's parts go, the taps on the gauges and the update button.
#include <QAbstractListModel>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>

#include "models/ListAdapter.h"
#include "statistic/WorkWithAchievements.h"

namespace parlevo::app {

class AchievementsScreen : public ListAdapter {
    Q_OBJECT
    QML_NAMED_ELEMENT(AchievementsModel)
    QML_UNCREATABLE("the game's achievements")
    // "rows", "noConnection", "noAchievements", or "" before the first opening.
    Q_PROPERTY(QString content READ content NOTIFY contentChanged)
public:
    enum Role { Key = Qt::UserRole + 1, Title, Description, Agreement, GaugeText, Fill, ShareKnown };
    // `afterInput` runs after every tap: the frames that animate the gauges start.
    AchievementsScreen(statistic::WorkWithAchievements& screen, std::function<void()> afterInput, QObject* parent);

    QString content() const;
    // The panel in QML units: width, height, and for each part the distance of its centre from the
    // panel's top ("centres").
    Q_INVOKABLE QVariantMap panelLayout(double devicePixelRatio) const;
    Q_INVOKABLE void tapGauge(int row);
    Q_INVOKABLE void update();

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void contentChanged();

protected:
    size_t size() const override { return screen_.rows.size(); }

private:
    statistic::WorkWithAchievements& screen_;
    std::function<void()> afterInput_;
    platform::Changed::Listening content_;
};

}  // namespace parlevo::app
