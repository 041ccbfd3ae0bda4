// One QApplication for all Qt tests; off-screen unless a platform is set.
#pragma once

class QApplication;

namespace mireth::qt {
QApplication& TestApp();
}
