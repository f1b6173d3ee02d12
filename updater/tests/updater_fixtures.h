/*
 * Gives the tests real Ed25519 signatures and a real HTTP server, so that checking and downloading
 * run as they are. SigningKey hands out its public half and its signatures as base64 text.
 * LoopbackServer takes its routes through http() first and is then started; url() and port() mean
 * something only after start().
 */
#pragma once
// What the updater tests share: a signing key of their own and a loopback
// HTTP server.

#include <openssl/evp.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <httplib.h>

namespace palvoro::updater::fixtures {

inline std::string b64(const unsigned char* p, std::size_t n) {
  // Base64 takes 4 characters for each started group of 3 bytes: a 32-byte key gives 44, a 64-byte
  // signature 88. EVP_EncodeBlock also writes a final NUL, which falls on the string's own
  // terminator.
  std::string out(4 * ((n + 2) / 3), '\0');
  const int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), p, static_cast<int>(n));
  out.resize(static_cast<std::size_t>(len));
  return out;
}

// An Ed25519 key pair made for the test.
class SigningKey {
 public:
  SigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}
  ~SigningKey() { EVP_PKEY_free(key_); }
  SigningKey(const SigningKey&) = delete;
  SigningKey& operator=(const SigningKey&) = delete;

  std::string public_b64() const {
    unsigned char pub[32];
    std::size_t len = sizeof pub;
    EVP_PKEY_get_raw_public_key(key_, pub, &len);
    return b64(pub, len);
  }
  std::string sign_b64(const std::string& bytes) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned char sig[64];
    std::size_t len = sizeof sig;
    // No digest is named because Ed25519 does its own hashing, and the message must be passed in
    // one call.
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_);
    EVP_DigestSign(ctx, sig, &len, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    EVP_MD_CTX_free(ctx);
    return b64(sig, len);
  }

 private:
  EVP_PKEY* key_;
};

// An HTTP server on 127.0.0.1 with a port of its own, stopped on destruction.
class LoopbackServer {
 public:
  LoopbackServer() = default;
  ~LoopbackServer() { stop(); }
  httplib::Server& http() { return server_; }
  void start() {
    // Binding comes before the thread starts, so port_ is set by the time a caller asks for an
    // address.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void stop() {
    // Makes a second stop, or one without a start, do nothing.
    if (thread_.joinable()) {
      server_.stop();
      thread_.join();
    }
  }
  int port() const { return port_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace palvoro::updater::fixtures
