#include "vlavclientqt/StatusLights.h"

#include <QLabel>
#include <QPixmap>

namespace StatusLights {

QString Picture(Light light)
{
    switch (light) {
    case Green:
        return QStringLiteral(":/images/Green.png");
    case Orange:
        return QStringLiteral(":/images/Orange.png");
    case Red:
        break;
    }
    return QStringLiteral(":/images/Red.png");
}

const char* Name(Light light)
{
    switch (light) {
    case Green:
        return "green";
    case Orange:
        return "orange";
    case Red:
        break;
    }
    return "red";
}

void Show(QLabel* label, Light light)
{
    if (!label)
        return;
    label->setPixmap(QPixmap(Picture(light)));
    label->setProperty("light", Name(light));
}

} // namespace StatusLights
