/* Ventrel: the identity plug-in. Offers the host a new GUID as text, the hardware address of the machine's
 * default network interface, and the number of such addresses. Holds no state beyond the host functions it looks
 * up at load time. */
#include "PluginApi.h"

#include <ctype.h>
#include <net/if.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <uuid/uuid.h>

#define VENTREL_EXPORT __attribute__((visibility("default")))
#define VENTREL_PLUGIN_VERSION 6

static TslResolver gResolver;
static TslBuildHostStringFn EBuildString;
static TslUnlockHostStringFn EUnlockString;
static TslPluginRegisterMethodFn gRegisterMethod;

static TslHostString *GetEthernetAddrfunc(int iID);
static int GetEthernetAddrCountfunc(void);
static TslHostString *GenerateGUIDfunc(int Formated);

static TslMethodDefinition GetEthernetAddrdefn = {
    (void *)GetEthernetAddrfunc, NULL, "GetEthernetAddress(iID as Integer) as String"};
static TslMethodDefinition GetEthernetAddrCountdefn = {
    (void *)GetEthernetAddrCountfunc, NULL, "GetEthernetAddressCount() as Integer"};
static TslMethodDefinition GenerateGUIDdefn = {
    (void *)GenerateGUIDfunc, NULL, "GenerateGUID(Formated as Boolean) as String"};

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

/* The interface carrying the default route (destination 0.0.0.0 in the kernel's IPv4 routing table); the first
 * such line wins. Returns 0 when there is none. */
static int DefaultInterfaceName(char *name, size_t size)
{
    FILE *routes = fopen("/proc/net/route", "re");
    if (!routes)
        return 0;
    char line[512];
    int found = 0;
    if (fgets(line, sizeof line, routes)) { /* header */
        while (!found && fgets(line, sizeof line, routes)) {
            char iface[IF_NAMESIZE + 1];
            unsigned long destination, gateway, flags;
            if (sscanf(line, "%16s %lx %lx %lx", iface, &destination, &gateway, &flags) == 4 && destination == 0
                && (flags & 0x1 /* RTF_UP */)) {
                snprintf(name, size, "%s", iface);
                found = 1;
            }
        }
    }
    fclose(routes);
    return found;
}

/* Reads the hardware address of an interface; returns its length in bytes (0 when it has none). */
static int HardwareAddress(const char *iface, unsigned char *out, int size)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    struct ifreq request;
    memset(&request, 0, sizeof request);
    snprintf(request.ifr_name, sizeof request.ifr_name, "%s", iface);
    int length = 0;
    if (ioctl(fd, SIOCGIFHWADDR, &request) == 0) {
        const unsigned char *bytes = (const unsigned char *)request.ifr_hwaddr.sa_data;
        /* Interfaces without a hardware address (tunnels, loopback) report all zeros. */
        int nonzero = 0;
        for (int i = 0; i < 6; ++i)
            nonzero |= bytes[i];
        if (nonzero) {
            length = size < 6 ? size : 6;
            memcpy(out, bytes, (size_t)length);
        }
    }
    close(fd);
    return length;
}

static TslHostString *GetEthernetAddrfunc(int iID)
{
    /* No string at all (NULL) is the host's empty string. */
    if (iID > 0)
        return NULL;

    char iface[IF_NAMESIZE + 1];
    unsigned char address[6];
    if (!DefaultInterfaceName(iface, sizeof iface) || HardwareAddress(iface, address, 6) < 6)
        return NULL;

    static const char digits[] = "0123456789ABCDEF";
    char text[18];
    for (int i = 0; i < 6; ++i) {
        text[i * 3] = digits[address[i] >> 4];
        text[i * 3 + 1] = digits[address[i] & 0xF];
        text[i * 3 + 2] = ' ';
    }
    text[17] = '\0';
    return BuildString(text, 17);
}

static int GetEthernetAddrCountfunc(void)
{
    TslHostString *address = GetEthernetAddrfunc(0);
    int present = address != NULL;
    if (address && EUnlockString)
        EUnlockString(address);
    return present;
}
