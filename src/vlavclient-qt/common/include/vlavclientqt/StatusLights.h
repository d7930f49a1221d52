#pragma once
// The three status pictures of the pages: good, temporarily reduced, at risk. The same
// pictures serve as the status page's verdict and as the small lights of its rows and of
// the monitor page.
#include <QString>

class QLabel;

namespace StatusLights {

enum Light { Green = 0, Orange = 1, Red = 2 };

// ":/images/Green.png", ":/images/Orange.png", ":/images/Red.png".
QString Picture(Light light);
// "green", "orange", "red": the word the pages' debug lines use.
const char* Name(Light light);
// Shows the light's picture in `label`, scaled to the label.
void Show(QLabel* label, Light light);

} // namespace StatusLights
