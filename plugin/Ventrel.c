/* Ventrel: the identity plug-in. Offers the host a new GUID as text, the hardware address of the machine's
 * default network interface, and the number of such addresses. Holds no state beyond the host functions it looks
 * up at load time. */
#define _GNU_SOURCE
#include "plugin/PluginApi.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <uuid/uuid.h>

#define VENTREL_EXPORT __attribute__((visibility("default")))
#define VENTREL_PLUGIN_VERSION 6
#define ADDRESS_BYTES 6

static TslResolver gResolver;
static TslBuildHostStringFn EBuildString;
static TslUnlockHostStringFn EUnlockString;
static TslPluginRegisterMethodFn gRegisterMethod;

static TslHostString *GetEthernetAddrfunc(int iID);
static int GetEthernetAddrCountfunc(void);
static TslHostString *GenerateGUIDfunc(int Formated);

static TslMethodDefinition GetEthernetAddrdefn = {
    (TslFunction)GetEthernetAddrfunc, NULL, TSL_DECL_GET_ETHERNET_ADDRESS};
static TslMethodDefinition GetEthernetAddrCountdefn = {
    (TslFunction)GetEthernetAddrCountfunc, NULL, TSL_DECL_GET_ETHERNET_ADDRESS_COUNT};
static TslMethodDefinition GenerateGUIDdefn = {
    (TslFunction)GenerateGUIDfunc, NULL, TSL_DECL_GENERATE_GUID};

static TslHostString *BuildString(const char *chars, unsigned int length)
{
    return EBuildString ? EBuildString(chars, length) : NULL;
}

static void RegisterMethod(TslMethodDefinition *definition)
{
    /* Looked up on first use and kept once found. */
    if (!gRegisterMethod && gResolver)
        gRegisterMethod = (TslPluginRegisterMethodFn)gResolver(TSL_HOST_REGISTER_METHOD);
    if (gRegisterMethod)
        gRegisterMethod(definition);
}

static void PluginEntry(void)
{
    EBuildString = (TslBuildHostStringFn)gResolver(TSL_HOST_BUILD_STRING);
    EUnlockString = (TslUnlockHostStringFn)gResolver(TSL_HOST_UNLOCK_STRING);
    RegisterMethod(&GetEthernetAddrdefn);
    RegisterMethod(&GetEthernetAddrCountdefn);
    RegisterMethod(&GenerateGUIDdefn);
}

VENTREL_EXPORT void TslPluginEntry(TslResolver resolver)
{
    gResolver = resolver;
    if (!gResolver)
        return;
    TslRegisterPluginVersionFn registerVersion = (TslRegisterPluginVersionFn)gResolver(TSL_HOST_REGISTER_VERSION);
    if (registerVersion)
        registerVersion(VENTREL_PLUGIN_VERSION);
    PluginEntry();
}

static TslHostString *GenerateGUIDfunc(int Formated)
{
    uuid_t id;
    char text[37];
    uuid_generate(id);
    uuid_unparse_upper(id, text);
    if (Formated)
        return BuildString(text, 36);

    char bare[33];
    unsigned int n = 0;
    for (const char *p = text; *p; ++p)
        if (*p != '-')
            bare[n++] = *p;
    bare[n] = '\0';
    return BuildString(bare, n);
}

/* The interface that carries the default route: among the routes to 0.0.0.0/0 that are up, the one with the
 * lowest metric, as the kernel would choose; without an IPv4 default route, the IPv6 one (::/0, not a reject
 * route). Returns 0 when there is none. */
static int DefaultInterfaceName(char name[IF_NAMESIZE])
{
    char line[512];
    unsigned long bestMetric = (unsigned long)-1;
    int found = 0;

    FILE *routes = fopen("/proc/net/route", "re");
    if (routes) {
        if (fgets(line, sizeof line, routes)) { /* header */
            while (fgets(line, sizeof line, routes)) {
                char iface[IF_NAMESIZE];
                unsigned long destination, gateway, flags, refs, use, metric, mask;
                if (sscanf(line, "%15s %lx %lx %lx %lu %lu %lu %lx", iface, &destination, &gateway, &flags, &refs,
                           &use, &metric, &mask) == 8
                    && destination == 0 && mask == 0 && (flags & 0x1 /* RTF_UP */)
                    && (!found || metric < bestMetric)) {
                    memcpy(name, iface, IF_NAMESIZE);
                    bestMetric = metric;
                    found = 1;
                }
            }
        }
        fclose(routes);
    }
    if (found)
        return 1;

    routes = fopen("/proc/net/ipv6_route", "re");
    if (!routes)
        return 0;
    while (fgets(line, sizeof line, routes)) {
        char destination[33], source[33], nextHop[33], iface[IF_NAMESIZE];
        unsigned int prefix, sourcePrefix;
        unsigned long metric, refs, use, flags;
        if (sscanf(line, "%32s %x %32s %x %32s %lx %lx %lx %lx %15s", destination, &prefix, source, &sourcePrefix,
                   nextHop, &metric, &refs, &use, &flags, iface) == 10
            && prefix == 0 && strspn(destination, "0") == 32 && (flags & 0x1 /* RTF_UP */)
            && !(flags & 0x200 /* RTF_REJECT */) && (!found || metric < bestMetric)) {
            memcpy(name, iface, IF_NAMESIZE);
            bestMetric = metric;
            found = 1;
        }
    }
    fclose(routes);
    return found;
}

/* Copies the first six bytes of an interface's hardware address. Returns 0 when the interface has none, or one
 * shorter than six bytes (a tunnel's four-byte "address" is not a hardware address), or only zeros (loopback). */
static int HardwareAddress(const char *iface, unsigned char out[ADDRESS_BYTES])
{
    struct ifaddrs *all;
    if (getifaddrs(&all) != 0)
        return 0;
    int found = 0;
    for (struct ifaddrs *a = all; a && !found; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET || strcmp(a->ifa_name, iface) != 0)
            continue;
        const struct sockaddr_ll *link = (const struct sockaddr_ll *)a->ifa_addr;
        if (link->sll_halen < ADDRESS_BYTES)
            break;
        unsigned char nonzero = 0;
        for (int i = 0; i < ADDRESS_BYTES; ++i)
            nonzero |= link->sll_addr[i];
        if (nonzero) {
            memcpy(out, link->sll_addr, ADDRESS_BYTES);
            found = 1;
        }
        break;
    }
    freeifaddrs(all);
    return found;
}

static TslHostString *GetEthernetAddrfunc(int iID)
{
    /* No string at all (NULL) is the host's empty string. Index 0 and negative indexes mean the default
     * interface. */
    if (iID > 0)
        return NULL;

    char iface[IF_NAMESIZE];
    unsigned char address[ADDRESS_BYTES];
    if (!DefaultInterfaceName(iface) || !HardwareAddress(iface, address))
        return NULL;

    static const char digits[] = "0123456789ABCDEF";
    char text[ADDRESS_BYTES * 3];
    for (int i = 0; i < ADDRESS_BYTES; ++i) {
        text[i * 3] = digits[address[i] >> 4];
        text[i * 3 + 1] = digits[address[i] & 0xF];
        text[i * 3 + 2] = ' ';
    }
    text[ADDRESS_BYTES * 3 - 1] = '\0';
    return BuildString(text, ADDRESS_BYTES * 3 - 1);
}

static int GetEthernetAddrCountfunc(void)
{
    TslHostString *address = GetEthernetAddrfunc(0);
    int present = address != NULL;
    if (address && EUnlockString)
        EUnlockString(address);
    return present;
}
