/*
 * Counts long visits in the singer's profile and, past a limit, offers a modal whose yes opens a
 * web page. The modal is built ahead by buildIfDue or at the latest by open; until then answer and
 * reset do nothing.
 */
#include "practice/rateprompt.h"

#include "catalogue/profile.h"
#include "catalogue/storedfiles.h"
#include "platform/native/native.h"

namespace trillora {

namespace {
const char* kRateText =
    "Great reviews ensure we're able to continue providing you with new features & updates in the future. Would you "
    "like to rate the app?";
}

std::string RatePrompt::pagePath(const std::string& store) {
  if (store == "apple") return "/applemob/";
  if (store == "amazon") return "/amazonmob/";
  if (store == "google") return "/playmob/";
  return "/";
}

void RatePrompt::buildIfDue() {
  // A missing profile counts as not yet asked.
  if (!ctx_.mydata.singerdata || ctx_.mydata.singerdata->ratecount != -1) build();
}

void RatePrompt::build() {
  modal_ = std::make_unique<PromptModal>(
      ctx_, parent_, clock_, PromptSpec{"HAVE A SEC?", kRateText, "RATE!", "DECLINE", [this](bool rate) {
                                  // Without a native layer no page opens, but answered_ still
                                  // runs, so the screen can go on.
                                  if (rate && ctx_.native)
                                    ctx_.native->openUrl(ctx_.settings.get("website") +
                                                         pagePath(ctx_.native->device().targetStore));
                                  if (answered_) answered_();
                                }});
}

bool RatePrompt::countVisit(int seconds) {
  auto& p = ctx_.mydata.singerdata;
  if (!p) return false;
  // A count of 6 becomes 7 after 181 seconds and passes the limit; exactly 180 adds nothing. -1 is
  // not raised, so it stays under the limit for good.
  if (seconds > kVisitSeconds && p->ratecount != -1) ++p->ratecount;
  if (p->ratecount <= kVisits) return false;
  p->ratecount = -1;
  saveSingerdata(ctx_.store, *p);
  return true;
}

void RatePrompt::open() {
  if (!modal_) build();
  modal_->open();
}

void RatePrompt::answer(bool rate) {
  if (modal_) modal_->answer(rate);
}

void RatePrompt::reset() {
  if (modal_) modal_->reset();
}

}  // namespace trillora
