// What one PIN check costs an attacker who holds the file, pair by pair in one run: the stored
// PBKDF2 form the devices wrote before, the Argon2id form written now, and the bare libsodium call
// (the limit). The counter "space_s" is the time to try every four-digit PIN on one thread.
#include "core/services/management/cash/pin_hasher.h"

#include <benchmark/benchmark.h>

#include <sodium.h>

#include <chrono>

namespace {

using kordavel::PinHasher;

// The seconds to try all 10,000 four-digit PINs at the measured pace, on one thread.
template <typename Check>
void measure(benchmark::State& state, Check check) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(check());
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    state.counters["space_s"] = 10000.0 * spent.count() / double(state.iterations());
}

void BM_Pbkdf2Check(benchmark::State& state) {
    const QByteArray salt(PinHasher::kSaltBytes, 's');
    const QString stored =
        "pbkdf2-sha256$12000$" + QString::fromLatin1(salt.toBase64()) + "$" +
        QString::fromLatin1(PinHasher::pbkdf2("2580", salt, 12000, 32).toBase64());
    const PinHasher hasher;
    measure(state, [&] { return hasher.verifyHere("1234", stored); });
}

void BM_Argon2idCheck(benchmark::State& state) {
    const PinHasher hasher(PinHasher::kProductionCost);
    const QString stored = hasher.hashHere("2580");
    measure(state, [&] { return hasher.verifyHere("1234", stored); });
}

void BM_Argon2idBareLibsodium(benchmark::State& state) {
    if (sodium_init() < 0) state.SkipWithError("libsodium did not start");
    unsigned char salt[crypto_pwhash_SALTBYTES] = {};
    unsigned char key[32];
    measure(state, [&] {
        return crypto_pwhash(key, sizeof key, "1234", 4, salt, PinHasher::kProductionCost.passes,
                             size_t(PinHasher::kProductionCost.memoryBytes),
                             crypto_pwhash_ALG_ARGON2ID13);
    });
}

BENCHMARK(BM_Pbkdf2Check)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Argon2idCheck)->Unit(benchmark::kMillisecond)->Iterations(12);
BENCHMARK(BM_Argon2idBareLibsodium)->Unit(benchmark::kMillisecond)->Iterations(12);

}  // namespace

BENCHMARK_MAIN();
