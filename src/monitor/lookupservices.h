#pragma once

#include "monitor/iplookup.h"
#include "net/httpget.h"

#include <QByteArray>
#include <QString>
#include <atomic>

// Further lookup services: public "what is my IP" pages asked when the maker's page yields no
// address.

// The address in its canonical form when text is exactly one IPv4 or IPv6 address as inet_pton
// reads it (no port, prefix, zone or brackets); empty otherwise. An IPv4-mapped IPv6 address
// (::ffff:a.b.c.d) is the IPv4 address itself. The canonical form keeps two services that write
// the same address differently from reporting a change.
QString canonicalAddress(const QString &text);

// What a further service's body yields: the text of the maker's form (markers and extraction
// rule), or else the whole body, when that text, trimmed of white space, is one address; in its
// canonical form. Empty for anything else.
QString serviceAnswer(const QByteArray &body);

// The address in its canonical form when text is exactly one global unicast IPv6 address (in
// 2000::/3: not loopback, link-local, unique-local, IPv4-mapped or any other special range);
// empty otherwise.
QString globalIpv6Address(const QString &text);

// One GET of a further service, through the named proxy with its credentials as proxy
// authentication (never in the service's address, which would hand them to a stranger).
// Blocks; every failure (and an abort) gives the empty address.
LookupAnswer fetchFromService(const QString &url, const ProxySettings &proxy,
                              const std::atomic_bool &abort, const HttpLimits &limits = {});

// One GET of an IPv6 service, straight and over IPv6 only (see HttpRequest::ipv6Only); only a
// global unicast IPv6 address counts. A build with the tests asks only services on ::1.
LookupAnswer fetchIpv6FromService(const QString &url, const std::atomic_bool &abort,
                                  const HttpLimits &limits = {});
