/*
 * Builds a small certificate authority and a server certificate signed by it, and returns both as
 * PEM text along with the server's key. MakeTestPki() drives the helpers: it makes a key, fills in
 * a certificate, adds the extensions and signs last, first for the authority and then for the
 * server. OpenSSL objects are held in smart pointers, so a failed step that throws does not leak
 * them.
 */
#pragma once

// Throwaway certificates for TLS tests, made in memory at test time; nothing is written to disk.
// Header-only so that any test folder can include it as "net/TestCertificates.h".

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace nettest {

struct TestPki {
  std::string caCertificatePem;    // trust this on the client
  std::string leafCertificatePem;  // the server's chain (leaf only; the CA is the trust anchor)
  std::string leafPrivateKeyPem;
};

namespace detail {

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct X509Free {
  void operator()(X509* p) const { X509_free(p); }
};
struct BioFree {
  void operator()(BIO* p) const { BIO_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Cert = std::unique_ptr<X509, X509Free>;

// Turns a failed OpenSSL call into an exception, which ends the test with the name of the step
// instead of going on with a null object.
inline void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

inline Pkey MakeKey() {
  Pkey key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "key generation");
  return key;
}

inline void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The context gives OpenSSL the issuer and the subject, which values such as "hash" and "keyid"
  // need because they are worked out from those certificates and not from the text.
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  Check(extension != nullptr, "extension");
  // The certificate stores its own copy, appended at the end because of -1, so the original still
  // has to be freed.
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

// Fills in everything but the extensions and the signature. A null issuer makes the certificate
// name itself as issuer, as a root does.
inline Cert MakeCertificate(const char* commonName, EVP_PKEY* key, X509* issuer) {
  Cert cert(X509_new());
  Check(cert != nullptr, "allocation");
  // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  unsigned char serial[8];
  Check(RAND_bytes(serial, sizeof serial) == 1, "serial");
  // Clearing the top bit keeps the serial within 63 bits, so it stays positive in the signed DER
  // encoding without an extra byte; a first byte of 0xF3 becomes 0x73.
  serial[0] &= 0x7F;
  BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
  BN_free(number);
  // Offsets are in seconds from now. Starting an hour back tolerates small clock differences.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
  // Points into the certificate, so it must not be freed, and filling it sets the subject
  // directly. This has to come before the issuer is set, since a root copies this same name.
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  X509_set_issuer_name(cert.get(), issuer != nullptr ? X509_get_subject_name(issuer) : name);
  X509_set_pubkey(cert.get(), key);
  return cert;
}

inline std::string ToPem(X509* cert) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  Check(PEM_write_bio_X509(bio.get(), cert) == 1, "PEM");
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  // The memory belongs to the BIO, so it is copied into the string before the BIO is freed on
  // return.
  return std::string(data, static_cast<std::size_t>(size));
}

inline std::string ToPem(EVP_PKEY* key) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  // The null cipher writes the key unencrypted, so the server can load it without a passphrase.
  Check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "PEM");
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace detail

// A fresh CA and a server certificate signed by it, valid for `subjectAltNames` in OpenSSL's
// syntax, e.g. "DNS:localhost,IP:127.0.0.1". P-256 keys, valid from an hour ago for a day.
inline TestPki MakeTestPki(const std::string& subjectAltNames) {
  using namespace detail;
  Pkey caKey = MakeKey();
  Cert ca = MakeCertificate("Skarvel test CA", caKey.get(), nullptr);
  AddExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  // Has to exist before the leaf is built: the leaf's "keyid" extension is copied from this
  // identifier.
  AddExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  // The signature covers the extensions, so it comes after all of them. X509_sign returns the
  // signature's size, hence the test for more than zero.
  Check(X509_sign(ca.get(), caKey.get(), EVP_sha256()) > 0, "CA signature");

  Pkey leafKey = MakeKey();
  Cert leaf = MakeCertificate("Skarvel test server", leafKey.get(), ca.get());
  AddExtension(leaf.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(leaf.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
  AddExtension(leaf.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  AddExtension(leaf.get(), ca.get(), NID_subject_alt_name, subjectAltNames.c_str());
  AddExtension(leaf.get(), ca.get(), NID_authority_key_identifier, "keyid");
  // Signed with the authority's key, not the leaf's own, which is what lets a client that trusts
  // the authority accept it.
  Check(X509_sign(leaf.get(), caKey.get(), EVP_sha256()) > 0, "leaf signature");

  return TestPki{ToPem(ca.get()), ToPem(leaf.get()), ToPem(leafKey.get())};
}

}  // namespace nettest
