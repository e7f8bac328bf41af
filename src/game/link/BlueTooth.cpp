/*
 * Runs a two-player link over a GameKit session, plus the Game Center score reporting, for one
 * shared object. connect shows the picker. Its delegate callbacks create an offered session, adopt
 * the connected one as session_ (wrapped in GameKitPeerSession) and gkSession_, and start the coin
 * toss. receiveData decodes peer bytes, sends toss messages to receiveToss and passes screen
 * message types to the delegate. endSession drops the session for every caller, detaches the
 * handlers and resets status, game type and the ignore counts. A failed fresh score report is
 * archived in user defaults at once; each successful sign-in resends the archive as one Round.
 */
#include "game/link/BlueTooth.h"

#include "game/link/PeerMessage.h"
#include "kova/KOVAAlert.h"
#include "kova/KOVAPreferences.h"
#include "platform/bundle/UserDefaults.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/NSNotificationCenter.h"
#include "platform/uikit/UIViewController.h"

#include <cctype>
#include <cstdlib>

namespace {

// A GameKit session as the link's transport.
class GameKitPeerSession : public PeerSession {
public:
    // The Ref field holds the GameKit session for the wrapper's lifetime; BlueTooth's gkSession_
    // is only a raw pointer to the same object.
    explicit GameKitPeerSession(gamekit::GKSession* session) : session(session) {}
    void sendDataToAllPeers(std::vector<std::uint8_t> const& data) override
    {
        session->sendDataToAllPeers(data, gamekit::GKSendDataReliable); // errors are not examined
    }
    void disconnectFromAllPeers() override { session->disconnectFromAllPeers(); }

    ns::Ref<gamekit::GKSession> session;
};

// The default toss source, kept as a named function so setRandomSource can fall back to it when
// given an empty function.
std::uint32_t systemRandom()
{
    return ::arc4random();
}

} // namespace

// Registering here means every link, shared or independent, hears sign-outs from construction on.
BlueTooth::BlueTooth() : random_(systemRandom)
{
    registerForAuthenticationNotification();
}

BlueTooth::~BlueTooth()
{
    // Undoes each registration this object made. The session's delegate and data handler are
    // cleared only if they still point at this link.
    if (authenticationObserver_)
        uikit::NSNotificationCenter::defaultCenter()->removeObserverToken(authenticationObserver_);
    if (picker_)
        picker_->setDelegate(nullptr);
    if (gkSession_) {
        if (gkSession_->delegate() == this)
            gkSession_->setDelegate(nullptr);
        if (gkSession_->dataReceiveHandler() == this)
            gkSession_->setDataReceiveHandler(nullptr, nullptr);
    }
}

BlueTooth* BlueTooth::network()
{
    // Function-local statics are initialised once, under the runtime's lock.
    static BlueTooth* const shared = new BlueTooth();
    return shared;
}

// ns::adopt takes over the reference from new without adding one, so the returned Ref is the
// link's owner.
ns::Ref<BlueTooth> BlueTooth::makeIndependent(std::function<std::uint32_t()> random)
{
    auto link = ns::adopt(new BlueTooth());
    link->setRandomSource(std::move(random));
    return link;
}

void BlueTooth::setRandomSource(std::function<std::uint32_t()> random)
{
    // An empty std::function would throw std::bad_function_call at the first toss, so null
    // restores systemRandom instead.
    random_ = random ? std::move(random) : std::function<std::uint32_t()>(systemRandom);
}

std::string BlueTooth::description() const
{
    return ns::format("<BlueTooth = %s | %s, status %d, game type %d>", addressString().c_str(),
                      session_ ? "connected" : "no peer", statusType_, gameType_);
}

void BlueTooth::setCurrentSession(std::shared_ptr<PeerSession> session)
{
    // Null goes through endSession, so dropping a session also logs the ignored counts and resets
    // gkSession_, status, game type and the toss decision, as a lost peer does.
    if (!session) {
        endSession();
        return;
    }
    // Only session_ changes here: gkSession_, the toss state and the delegate are left as they
    // are, and no toss is sent.
    session_ = std::move(session);
}

void BlueTooth::sendData(std::vector<std::uint8_t> const& data)
{
    // Keep the session alive for the call even if sending drops it.
    std::shared_ptr<PeerSession> session = session_;
    if (session)
        session->sendDataToAllPeers(data);
}

// ---- connecting ---------------------------------------------------------------------------------------

void BlueTooth::connect()
{
    // A second picker and a reconnect over a live session are both refused; disconnect must come
    // first.
    if (picker_ || session_)
        return;
    // The picker offers nearby peers only and keeps this link as its delegate until a connect or
    // cancel clears it.
    picker_ = ns::adopt(ns::make<gamekit::GKPeerPickerController>());
    picker_->setDelegate(this);
    picker_->setConnectionTypesMask(gamekit::GKPeerPickerConnectionTypeNearby);
    picker_->show();
}

std::string BlueTooth::playerName()
{
    std::string name = KOVAPreferences::instance()->getStringPreference("name", "");
    // Only spaces are trimmed, not tabs or newlines. Example: "  Ann " gives first 2, last 4,
    // substring "Ann". An empty or all-space name gives npos and becomes empty before the validity
    // check.
    std::size_t const first = name.find_first_not_of(' ');
    std::size_t const last = name.find_last_not_of(' ');
    name = first == std::string::npos ? "" : name.substr(first, last - first + 1);
    return gamekit::isValidDisplayName(name) ? name : gamekit::GKSession::deviceName();
}

gamekit::GKSession* BlueTooth::peerPickerControllerSessionForConnectionType(gamekit::GKPeerPickerController*, int)
{
    // Kept in offered_ so the raw pointer handed to the picker stays valid until a connect or
    // cancel; the connection type is not looked at, every session uses kSessionID in peer mode.
    offered_ = ns::adopt(ns::make<gamekit::GKSession>(kSessionID, playerName(), gamekit::GKSessionModePeer));
    return offered_.get();
}

void BlueTooth::peerPickerControllerDidConnectPeer(gamekit::GKPeerPickerController* picker, std::string const& peerID,
                                                   gamekit::GKSession* session)
{
    // keep and hold retain the link and the session through the whole callback: endSession and the
    // reset of offered_ below both drop references to sessions.
    ns::Ref<BlueTooth> keep(this);
    ns::Ref<gamekit::GKSession> hold(session);
    if (session_)
        endSession(); // a new session replaces the old one
    session_ = std::make_shared<GameKitPeerSession>(session);
    gkSession_ = session;
    offered_ = nullptr;
    // Both callbacks ignore any session other than gkSession_, so late calls from an older session
    // are dropped.
    session->setDelegate(this);
    session->setDataReceiveHandler(this, nullptr);
    // The picker's delegate is cleared before dismiss, so nothing it sends while closing reaches
    // this link.
    if (picker) {
        picker->setDelegate(nullptr);
        picker->dismiss();
    }
    picker_ = nullptr;
    // A fresh toss for every session: nothing of the last one counts.
    tossValue_ = 0;
    tossDecided_ = false;
    // Status stays 2 until receiveToss decides. The toss is sent before the delegate hears of the
    // connection, as didConnectPeer documents.
    statusType_ = 2;
    clientServerCoinToss();
    if (delegate_)
        delegate_->didConnectPeer(peerID);
}

void BlueTooth::peerPickerControllerDidCancel(gamekit::GKPeerPickerController* picker)
{
    ns::Ref<BlueTooth> keep(this);
    if (picker)
        picker->setDelegate(nullptr);
    picker_ = nullptr;
    offered_ = nullptr;
    if (delegate_)
        delegate_->didCancelInterface();
}

// ---- the session ------------------------------------------------------------------------------------------

namespace {

// Kinds told apart per session; a peer inventing more shares one count.
constexpr std::size_t kMaxIgnoredKinds = 16;
// The shared bucket for kinds beyond the first 16 of a session.
constexpr char const* kOtherKinds = "other kinds";

} // namespace

void BlueTooth::ignorePeerData(std::string const& kind, std::string const& line)
{
    // A kind already counted keeps its own entry; a new kind gets one only while fewer than 16 are
    // stored, else it joins "other kinds". Example: with 16 kinds stored, a 17th new kind counts
    // under "other kinds", and it is logged with its own line only if it is that bucket's first.
    std::string const key = ignored_.contains(kind) || ignored_.size() < kMaxIgnoredKinds ? kind : kOtherKinds;
    // Only the first message of each key is logged; later ones only raise the count that
    // logIgnoredPeerData reports.
    if (++ignored_[key] == 1)
        ns::Log("%s", line.c_str());
}

int BlueTooth::ignoredPeerData(std::string const& kind) const
{
    auto it = ignored_.find(kind);
    return it == ignored_.end() ? 0 : it->second;
}

void BlueTooth::logIgnoredPeerData()
{
    // count - 1 because the first was logged when it came. Clearing the map starts the next
    // session's counts at zero.
    for (auto const& [kind, count] : ignored_)
        if (count > 1)
            ns::Log("Ignored %d more peer messages of this session: %s", count - 1, kind.c_str());
    ignored_.clear();
}

void BlueTooth::endSession()
{
    // Logged first, while the counts still belong to the ending session.
    logIgnoredPeerData();
    // Moved into a local, so session_ is already null when the transport is released at the end of
    // this method; disconnect keeps its own copy to tell the peer.
    std::shared_ptr<PeerSession> session = std::move(session_);
    session_.reset();
    if (gkSession_) {
        // The data handler is always cleared, the delegate only when it is still this link.
        gkSession_->setDataReceiveHandler(nullptr, nullptr);
        if (gkSession_->delegate() == this)
            gkSession_->setDelegate(nullptr);
    }
    gkSession_ = nullptr;
    // tossValue_ is left as it is; the next connection resets it before tossing.
    statusType_ = 2;
    gameType_ = 0;
    tossDecided_ = false;
}

void BlueTooth::disconnect()
{
    // The copy outlives endSession, so the peer is told only after the link's own state is reset.
    std::shared_ptr<PeerSession> session = session_;
    endSession();
    if (session)
        session->disconnectFromAllPeers();
}

void BlueTooth::sessionPeerDidChangeState(gamekit::GKSession* session, std::string const& peerID,
                                          gamekit::GKPeerConnectionState state)
{
    // Only connected and disconnected states act; any other state change is ignored.
    if (session != gkSession_)
        return;
    if (state == gamekit::GKPeerStateConnected) {
        ns::Log("connected");
    } else if (state == gamekit::GKPeerStateDisconnected) {
        ns::Log("disconnected");
        // Keeps the link and the session alive through endSession, which releases the wrapper
        // holding the session, and through the delegate call.
        ns::Ref<BlueTooth> keep(this);
        ns::Ref<gamekit::GKSession> hold(session);
        endSession();
        if (delegate_)
            delegate_->peerHasDisconnected(peerID);
    }
}

void BlueTooth::clientServerCoinToss()
{
    // random_() % 100 gives 0 to 99, so the toss is 1 to 100 and never 0, which receiveToss reads
    // as not yet tossed. Example: 4294967295 % 100 = 95, toss 96. The value is stored before
    // sending; without a session nothing is sent.
    tossValue_ = static_cast<int>(random_() % 100) + 1;
    sendData(encodeTossMessage(tossValue_));
}

void BlueTooth::receiveData(std::vector<std::uint8_t> const& data, std::string const&, gamekit::GKSession* session,
                            void*)
{
    if (session != gkSession_)
        return;
    std::string why;
    // The refusal reason serves as the ignore kind as well as the log line, so each reason is
    // counted on its own.
    std::optional<PeerMessage> message = decodePeerMessage(data, &why);
    if (!message) {
        ignorePeerData(why, "Ignoring a peer message: " + why);
        return;
    }
    // Toss messages never reach the delegate; the decoder has already checked that the value is 1
    // to 100.
    if (message->type == BlueTooth::COIN_TOSS) {
        receiveToss(message->tossValue);
        return;
    }
    // Type 1, negative types and types above 9 decode fine but are counted per type number.
    if (!isScreenMessageType(message->type)) {
        std::string const type = std::to_string(message->type);
        ignorePeerData("type " + type, "Ignoring a peer message of type " + type);
        return;
    }
    if (delegate_)
        delegate_->didRecieveData(data);
}

void BlueTooth::receiveToss(int peerValue)
{
    if (tossDecided_) {
        ignorePeerData("coin toss", "Ignoring a coin toss: the roles are decided");
        return;
    }
    // The peer's toss came first: toss now and decide with it.
    if (tossValue_ == 0)
        clientServerCoinToss();
    // Example: both sides tossed 40. This side tosses again and sends, and the next pair of tosses
    // decides.
    if (peerValue == tossValue_) {
        // A tie: the peer sees it too, and both toss again.
        clientServerCoinToss();
        return;
    }
    tossDecided_ = true;
    // The higher toss wins: ours 73 against the peer's 12 gives status 0, this device chooses the
    // level; 12 against 73 gives 1.
    statusType_ = tossValue_ > peerValue ? 0 : 1;
    if (delegate_)
        delegate_->coinTossResults(statusType_);
}

// ---- Game Center ----

namespace {

// Compares version texts as numbers: runs of digits by value, the rest by
// character ("4.10" > "4.1" > "4.0"; "4.1" == "4.01").
int compareNumerically(std::string const& a, std::string const& b)
{
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        bool const da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
        bool const db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
        if (da && db) {
            std::size_t ei = i, ej = j;
            // Leading zeros are skipped, so "01" and "1" compare equal; a run of zeros alone, as
            // in "0", becomes an empty run.
            while (ei < a.size() && a[ei] == '0')
                ++ei;
            while (ej < b.size() && b[ej] == '0')
                ++ej;
            std::size_t ni = ei, nj = ej;
            while (ni < a.size() && std::isdigit(static_cast<unsigned char>(a[ni])))
                ++ni;
            while (nj < b.size() && std::isdigit(static_cast<unsigned char>(b[nj])))
                ++nj;
            // The run with more digits after its zeros is the larger number: "10" beats "9".
            if (ni - ei != nj - ej)
                return ni - ei < nj - ej ? -1 : 1;
            // With equal lengths, comparing the digits as characters gives the same order as their
            // values.
            int const c = a.compare(ei, ni - ei, b, ej, nj - ej);
            if (c != 0)
                return c < 0 ? -1 : 1;
            i = ni;
            j = nj;
            continue;
        }
        // Outside digit runs, characters compare by unsigned byte value.
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    // When one text runs out first, the longer is later: "4.1.1" > "4.1".
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

void showSubmissionFailedAlert()
{
    KOVAAlert* alert = KOVAAlert::alertWithTitle("Error", "Score submission to Game Center has failed");
    alert->addButtonWithLabel("OK");
    alert->show();
}

ns::plist::Value archiveEntry(std::int64_t score, std::string const& category)
{
    return ns::plist::Dictionary{{"Score", score}, {"Category", category}};
}

void storeArchive(ns::plist::Array const& archive)
{
    // A plist error is logged and swallowed, so the report callbacks that store the archive never
    // throw.
    try {
        ns::UserDefaults::standard().setObject(archive, BlueTooth::kArchivedScoresKey);
    } catch (ns::plist::Error const& e) {
        ns::Log("The unsent Game Center scores could not be stored: %@", std::string(e.what()));
    }
}

// The archive as stored; not an array: logged, and an empty one.
ns::plist::Array readArchive(bool* wellFormed = nullptr)
{
    // wellFormed is true for a missing key as well as an array, so callers warn only when
    // something else is stored.
    ns::plist::Value const value = ns::UserDefaults::standard().objectForKey(BlueTooth::kArchivedScoresKey);
    if (wellFormed)
        *wellFormed = value.isNull() || value.isArray();
    if (value.isNull())
        return {};
    if (!value.isArray()) {
        ns::Log("Skipping the unsent Game Center scores: \"%@\" is not a list", BlueTooth::kArchivedScoresKey);
        return {};
    }
    return value.asArray();
}

// The score and category of an archive entry, or false (logged).
bool readEntry(ns::plist::Value const& entry, std::size_t index, std::int64_t* score, std::string* category)
{
    // Both pointers are null for a non-dictionary entry, so the single check below covers every
    // malformed shape.
    ns::plist::Value const* s = entry.isDictionary() ? entry.find("Score") : nullptr;
    ns::plist::Value const* c = entry.isDictionary() ? entry.find("Category") : nullptr;
    if (!entry.isDictionary() || !s || !c || !s->isInteger() || !c->isString()) {
        ns::Log("Skipping unsent Game Center score %d: not a {\"Score\": integer, \"Category\": text} entry",
                static_cast<int>(index));
        return false;
    }
    *score = s->asInteger();
    *category = c->asString();
    return true;
}

} // namespace

struct BlueTooth::Round {
    // pending counts the round's reports still unanswered; failures counts those answered with an
    // error.
    int pending = 0;
    int failures = 0;
};

bool BlueTooth::gameCenterAvailableFor(bool cancelled, std::string const& model, std::string const& systemVersion,
                                       bool localPlayerClassExists)
{
    // The cancel and the model check come before anything else. The version must compare at least
    // "4.1" numerically, so "4.0.2" fails and "4.10" passes.
    if (cancelled || model == "iPhone1,2")
        return false;
    return localPlayerClassExists && compareNumerically(systemVersion, "4.1") >= 0;
}

bool BlueTooth::isGameCenterAvailable() const
{
    return gameCenterAvailableFor(gameCenterCancelled_, gamekit::hardwareModel(), gamekit::systemVersion(),
                                  gamekit::GameCenter::shared().localPlayerClassExists());
}

bool BlueTooth::isPlayerAuthenticated() const
{
    return gamekit::GameCenter::shared().isAuthenticated();
}

std::string BlueTooth::leaderboardCategory(int levelIndex)
{
    // Level index 0 gives "HS1".
    return ns::format("HS%d", levelIndex + 1);
}

// The token is kept so the destructor can remove the observer.
void BlueTooth::registerForAuthenticationNotification()
{
    // Observed always; the service in use may be installed after this object
    // is made, and a sign-out matters only while Game Center is available.
    authenticationObserver_ = uikit::NSNotificationCenter::defaultCenter()->addObserverForName(
        gamekit::GKPlayerAuthenticationDidChangeNotificationName, nullptr,
        [this](uikit::NSNotification*) { authenticationChanged(); });
}

void BlueTooth::authenticationChanged()
{
    // Only a sign-out reaches the delegate: a change while Game Center is unavailable, or one that
    // leaves the player signed in, is ignored.
    if (!isGameCenterAvailable() || isPlayerAuthenticated())
        return;
    if (delegate_)
        delegate_->gamecenterPlayerLoggedOut();
}

void BlueTooth::authenticateLocalPlayer()
{
    // self keeps the link alive until the asynchronous answer arrives.
    ns::Ref<BlueTooth> self(this);
    gamekit::GameCenter::shared().authenticate([self](std::optional<std::string> error) {
        if (error) {
            ns::Log("Game Center sign-in failed: %@", error->substr(0, 200));
            if (self->delegate_)
                self->delegate_->gamecenterPlayerAuthenticationFailed();
            return;
        }
        // Every archived score is sent again; each leaves the archive once
        // its report succeeds. One round at a time: a sign-in during a round
        // sends nothing more.
        if (!self->roundRunning_) {
            // Entries that fail readEntry are logged and skipped but stay in the archive; only a
            // successful report removes an entry.
            ns::plist::Array const archive = readArchive();
            std::vector<std::pair<std::int64_t, std::string>> entries;
            for (std::size_t i = 0; i < archive.size(); ++i) {
                std::int64_t score = 0;
                std::string category;
                if (readEntry(archive[i], i, &score, &category))
                    entries.emplace_back(score, category);
            }
            if (!entries.empty()) {
                // All of the round's callbacks share it. pending holds the full count before the
                // first send, so an answer that comes at once cannot end the round early.
                auto round = std::make_shared<Round>();
                round->pending = static_cast<int>(entries.size());
                self->roundRunning_ = true;
                for (auto const& [score, category] : entries)
                    self->sendReport(score, category, round);
            }
        }
        // Cleared on every successful sign-in, even when a round was already running; the archive
        // still holds the failed reports.
        self->scoresLeftToSubmit_.clear();
        if (self->delegate_)
            self->delegate_->gamecenterPlayerAuthenticationSucceeded();
    });
}

void BlueTooth::reportScore(std::int64_t score, std::string const& category)
{
    // A null round marks a fresh report: its failure is archived and alerted on its own.
    sendReport(score, category, nullptr);
}

void BlueTooth::sendReport(std::int64_t score, std::string const& category, std::shared_ptr<Round> round)
{
    // Score and category are captured by value, so the callback can run after the caller's strings
    // are gone.
    ns::Ref<BlueTooth> self(this);
    gamekit::GameCenter::shared().reportScore(
        category, score, [self, score, category, round](std::optional<std::string> error) {
            if (round) {
                if (!error) {
                    // The first equal entry leaves the archive.
                    bool wellFormed = true;
                    ns::plist::Array archive = readArchive(&wellFormed);
                    // A match needs a well-formed entry with the same score and category; equal
                    // duplicates go one per successful report.
                    for (auto it = archive.begin(); it != archive.end(); ++it) {
                        ns::plist::Value const* s = it->isDictionary() ? it->find("Score") : nullptr;
                        ns::plist::Value const* c = it->isDictionary() ? it->find("Category") : nullptr;
                        if (s && c && s->isInteger() && c->isString() && s->asInteger() == score &&
                            c->asString() == category) {
                            archive.erase(it);
                            if (wellFormed)
                                storeArchive(archive);
                            break;
                        }
                    }
                } else {
                    ns::Log("An unsent Game Center score (%@) failed again: %@", category.substr(0, 50),
                            error->substr(0, 200));
                }
                // Each answer of the round, success or error, counts down pending. An error is not
                // archived again, since its entry is still there.
                self->roundReportDone(*round, error.has_value());
                return;
            }
            if (!error)
                return;
            ns::Log("Game Center score report failed: %@", error->substr(0, 200));
            // Archived at once: nothing is lost when the process ends without
            // resigning, nor by the next sign-in.
            ns::plist::Value const entry = archiveEntry(score, category);
            // Also kept in memory for scoresLeftToSubmit, until the next successful sign-in clears
            // it.
            self->scoresLeftToSubmit_.push_back(entry);
            bool wellFormed = true;
            // A damaged archive reads as empty, so storing replaces it with a one-entry array; a
            // missing one starts a new array.
            ns::plist::Array archive = readArchive(&wellFormed);
            if (!wellFormed)
                ns::Log("Replacing the damaged \"%@\"", BlueTooth::kArchivedScoresKey);
            archive.push_back(entry);
            storeArchive(archive);
            // Each failed fresh report shows its own alert, unlike a round.
            showSubmissionFailedAlert();
        });
}

void BlueTooth::roundReportDone(Round& round, bool failed)
{
    if (failed)
        ++round.failures;
    // Example: a round of 3 with one error goes 3, 2, 1, 0 with failures 1; only the third answer
    // clears roundRunning_ and shows the single alert.
    if (--round.pending > 0)
        return;
    roundRunning_ = false;
    if (round.failures > 0)
        showSubmissionFailedAlert(); // one alert for the round
}

void BlueTooth::saveUnsubmittedScores()
{
    // Failed reports are in the archive already; make sure it is on disk.
    ns::UserDefaults::standard().synchronize();
}

void BlueTooth::reportAchievementIdentifier(std::string const& identifier, float percentComplete)
{
    // A failure only shows an alert; achievements are neither archived nor retried.
    gamekit::GameCenter::shared().reportAchievement(identifier, percentComplete, [](std::optional<std::string> error) {
        if (!error)
            return;
        KOVAAlert* alert = KOVAAlert::alertWithTitle("Error", "Achievement submission to Game Center has failed.");
        alert->addButtonWithLabel("OK");
        alert->show();
    });
}

void BlueTooth::showLeaderboardForCategory(std::string const& category, int timeScope)
{
    ns::Ref<uikit::UIViewController> leaderboard =
        ns::adopt(gamekit::GameCenter::shared().makeLeaderboardViewController(category, timeScope, this));
    // A null controller ends the call silently; a missing target is logged.
    if (!leaderboard)
        return;
    if (!targetViewController_) {
        ns::Log("No screen to show the leaderboard on");
        return;
    }
    targetViewController_->presentModalViewController(leaderboard.get(), true);
}

void BlueTooth::leaderboardViewControllerDidFinish(uikit::UIViewController* leaderboard)
{
    // hold keeps the leaderboard alive while it is dismissed.
    ns::Ref<uikit::UIViewController> hold(leaderboard);
    // The target's modal screen: a target inside a navigation controller
    // had it presented by that controller, so it is taken away through the
    // leaderboard itself, which knows its presenter.
    if (leaderboard && leaderboard->parentViewController())
        leaderboard->dismissModalViewControllerAnimated(true);
    else if (targetViewController_)
        targetViewController_->dismissModalViewControllerAnimated(true);
    // The screen back in front made itself the delegate while appearing.
    if (delegate_)
        delegate_->returnedFromHighScoreScreen();
}
