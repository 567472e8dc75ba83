#include "app/appexit.h"

namespace trillora {

void confirmAppExit(Native& native) {
  native.showAlert("Alert", "Would you like to exit Trillora?", {"YES", "NO"}, [&native](int button) {
    if (button == 0) native.requestExit();  // buttons count from 0: "YES"
  });
}

}  // namespace trillora
