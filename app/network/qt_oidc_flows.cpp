/*
 * Runs two browser round trips as coroutines that listen on a loopback address: a complete
 * authorization code flow, and a bare wait for one callback. Both follow the same order: start
 * listening, connect the signals, start a timer, let the browser be sent off, then suspend until
 * something decides the result. The first decision wins, whether it comes from a signal or from
 * the timer, and later ones are dropped. All the state lives in the coroutine's frame, and the
 * handlers refer to it there.
 */
#include "network/qt_network_library.h"

#include "core/helpers/async/wait_list.h"
#include "network/qt_http_transport.h"

#include <QHostAddress>
#include <QNetworkReply>
#include <QOAuth2AuthorizationCodeFlow>
#include <QOAuthHttpServerReplyHandler>
#include <QTimer>

#include <optional>

namespace kordavel::network {

namespace {

// Decided once, by the first of the flow's signals; the waiting frame is resumed from the event
// loop, never from inside the flow that signalled.
struct Decision {
    std::optional<AuthorizationOutcome> outcome;
    WaitList waiters;

    void decide(AuthorizationOutcome value) {
        // Several signals can report the same failure, and the timer may still fire afterwards.
        // Without this check, a later event would replace the first outcome.
        if (outcome) return;
        outcome = std::move(value);
        waiters.resumeAll();
    }
};

AuthorizationOutcome outcomeOf(AuthorizationOutcome::Kind kind) {
    AuthorizationOutcome outcome;
    outcome.kind = kind;
    return outcome;
}

}  // namespace

QCoro::Task<AuthorizationOutcome> QtNetworkLibrary::authorize(HttpTransport& http,
                                                              AuthorizationRequest request) {
    // Only this library makes transports.
    QNetworkAccessManager& manager = static_cast<QtHttpTransport&>(http).manager();
    // The flow sends its token request through the transport's manager, which is why the manager's
    // finished signal below can observe the exchange.
    QOAuth2AuthorizationCodeFlow flow(&manager);
    // One shot: the loopback listener lives only as long as this flow.
    auto* handler = new QOAuthHttpServerReplyHandler(QHostAddress(request.listenHost),
                                                     request.listenPort, &flow);
    // Without a listener the browser's redirect could not arrive, so this ends before any browser
    // is opened.
    if (!handler->isListening()) co_return outcomeOf(AuthorizationOutcome::Kind::NotListening);
    handler->setCallbackText(request.callbackText);
    flow.setReplyHandler(handler);
    flow.setAuthorizationUrl(request.authorization);
    flow.setAccessTokenUrl(request.token);
    flow.setClientIdentifier(request.clientId);
    flow.setScope(request.scopes);
    flow.setState(request.state);
    // Capturing request by reference works because it is a by-value parameter kept in the
    // coroutine frame, which outlives the flow. Note that insert() on a QMultiMap adds and does
    // not replace: a name the flow has already set would be sent with both values.
    flow.setModifyParametersFunction(
        [&request](QAbstractOAuth::Stage stage, QMultiMap<QString, QVariant>* parameters) {
            if (stage == QAbstractOAuth::Stage::RequestingAuthorization) {
                for (const auto& [name, value] : request.authorizationParameters)
                    parameters->insert(name, value);
            } else if (stage == QAbstractOAuth::Stage::RequestingAccessToken) {
                for (const auto& [name, value] : request.tokenParameters)
                    parameters->insert(name, value);
            }
        });

    // Declared before listening, so it is destroyed after it: no connected handler can run once
    // the decision is gone.
    Decision decision;
    QObject listening;  // the connections below end with this frame
    QObject::connect(&flow, &QAbstractOAuth::authorizeWithBrowser, &listening,
                     [&request](const QUrl& url) { request.openBrowser(url); });
    QObject::connect(&flow, &QAbstractOAuth::granted, &listening,
                     [&] { decision.decide(outcomeOf(AuthorizationOutcome::Kind::Granted)); });
    QObject::connect(&flow, &QAbstractOAuth2::error, &listening,
                     [&](const QString& error, const QString& description, const QUrl&) {
                         // A user who declines in the browser is treated like one who never
                         // answers: both end as Abandoned, with no error text.
                         if (error == u"access_denied") {
                             decision.decide(outcomeOf(AuthorizationOutcome::Kind::Abandoned));
                             return;
                         }
                         AuthorizationOutcome refused =
                             outcomeOf(AuthorizationOutcome::Kind::Refused);
                         refused.error = description.isEmpty() ? error : description;
                         decision.decide(std::move(refused));
                     });
    // The flow itself stays silent when the code exchange fails: watch the exchange's answer.
    const QUrl tokenUrl = request.token;
    QObject::connect(
        &manager, &QNetworkAccessManager::finished, &listening,
        [&decision, tokenUrl](QNetworkReply* reply) {
            // The manager also carries the transport's other requests, so only replies from the
            // token address count. The query is stripped before comparing: a reply from /token?a=1
            // still matches /token.
            if (reply->url().adjusted(QUrl::RemoveQuery) != tokenUrl) return;
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // Success decides nothing here. The flow must still read the tokens from the answer,
            // and it then emits granted.
            if (status == 200) return;
            AuthorizationOutcome failed = outcomeOf(AuthorizationOutcome::Kind::ExchangeFailed);
            failed.exchangeStatus = status;
            // The status attribute is missing when no HTTP answer came, and toInt() turns that
            // into 0; only the network error text is then of use. Otherwise the body is peeked,
            // not read, so its bytes stay in the reply for the flow.
            if (status == 0)
                failed.error = reply->errorString();
            else
                failed.exchangeBody = reply->peek(reply->bytesAvailable());
            decision.decide(std::move(failed));
        });
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &listening,
                     [&] { decision.decide(outcomeOf(AuthorizationOutcome::Kind::Abandoned)); });
    // Started before grant(), so the one limit covers both the user's time in the browser and the
    // token exchange.
    timeout.start(request.timeoutMs);

    flow.grant();
    // A handler may already have decided during grant(). The resume has then been given, so
    // waiting for it now could last forever.
    if (!decision.outcome) co_await decision.waiters.wait();
    handler->close();
    AuthorizationOutcome outcome = std::move(*decision.outcome);
    // The tokens are read from the flow only after a grant; every other kind returns just what its
    // handler filled in.
    if (outcome.kind != AuthorizationOutcome::Kind::Granted) co_return outcome;
    outcome.token = flow.token();
    outcome.refreshToken = flow.refreshToken();
    outcome.extraTokens = flow.extraTokens();
    outcome.expiresAt = flow.expirationAt();
    co_return outcome;
}

QCoro::Task<LoopbackCallbackOutcome> QtNetworkLibrary::awaitLoopbackCallback(
    LoopbackCallbackRequest request) {
    LoopbackCallbackOutcome outcome;
    QOAuthHttpServerReplyHandler handler(QHostAddress(request.listenHost), request.listenPort);
    // The caller can tell three endings apart: not listening, listened but not called (the
    // timeout), and called with the values from the redirect.
    if (!handler.isListening()) co_return outcome;
    outcome.listened = true;
    handler.setCallbackText(request.callbackText);
    bool decided = false;
    WaitList waiters;
    QObject listening;  // the connections below end with this frame
    QObject::connect(&handler, &QAbstractOAuthReplyHandler::callbackReceived, &listening,
                     [&](const QVariantMap& values) {
                         // The callback and the timer share this flag. A callback arriving after
                         // the timeout must not change the outcome, and a second callback must not
                         // overwrite the first one's values.
                         if (decided) return;
                         decided = true;
                         outcome.called = true;
                         outcome.values = values;
                         waiters.resumeAll();
                     });
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &listening, [&] {
        if (decided) return;
        decided = true;
        waiters.resumeAll();
    });
    timeout.start(request.timeoutMs);
    // Announced only when the handlers and the timer are in place, so a callback that comes at
    // once is not missed. The address is taken from the handler, as it knows the port it really
    // listens on.
    request.listening(handler.callback());
    if (!decided) co_await waiters.wait();
    handler.close();
    co_return outcome;
}

}  // namespace kordavel::network
