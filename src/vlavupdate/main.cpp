// vlavupdate: brings the signatures of the scan engines up to date (see QORUpdate.h).
#include "vlavupdate/QORUpdate.h"

POCO_APP_MAIN(QORUpdate)
