/* The plug-in interface between the program (the host) and a plug-in library. C ABI, no Qt.
 *
 * The host loads the library by absolute path and calls its exported entry point TSL_PLUGIN_ENTRY_NAME once with
 * a resolver. Through the resolver the plug-in takes the host's functions by name (NULL when the host has none):
 *   "RegisterPluginVersion"  void (int version)
 *   "PluginRegisterMethod"   void (TslMethodDefinition *definition)
 *   "BuildHostString"        TslHostString *(const char *chars, unsigned int length)
 *   "UnlockHostString"       void (TslHostString *string)
 * Strings returned by registered functions are host strings made with BuildHostString; they belong to the caller.
 * NULL is the host's empty string. A definition is copied by the host; its declaration text must stay valid while
 * the library is loaded.
 */
#ifndef TESSALINE_PLUGIN_API_H
#define TESSALINE_PLUGIN_API_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TslHostString TslHostString;

/* Any function; cast to its real signature before calling. */
typedef void (*TslFunction)(void);

typedef TslFunction (*TslResolver)(const char *name);

typedef struct TslMethodDefinition {
    TslFunction function;    /* the function itself */
    TslFunction setter;      /* unused second slot, always NULL */
    const char *declaration; /* the text by which host and application know the function */
} TslMethodDefinition;

typedef void (*TslRegisterPluginVersionFn)(int version);
typedef void (*TslPluginRegisterMethodFn)(TslMethodDefinition *definition);
typedef TslHostString *(*TslBuildHostStringFn)(const char *chars, unsigned int length);
typedef void (*TslUnlockHostStringFn)(TslHostString *string);
typedef void (*TslPluginEntryFn)(TslResolver resolver);

/* Signatures of the functions Ventrel registers. */
typedef TslHostString *(*TslGenerateGUIDFn)(int formatted);
typedef TslHostString *(*TslGetEthernetAddressFn)(int id);
typedef int (*TslGetEthernetAddressCountFn)(void);

#define TSL_PLUGIN_ENTRY_NAME "TslPluginEntry"
#define TSL_HOST_REGISTER_VERSION "RegisterPluginVersion"
#define TSL_HOST_REGISTER_METHOD "PluginRegisterMethod"
#define TSL_HOST_BUILD_STRING "BuildHostString"
#define TSL_HOST_UNLOCK_STRING "UnlockHostString"

/* Declaration texts of Ventrel's functions. */
#define TSL_DECL_GET_ETHERNET_ADDRESS "GetEthernetAddress(iID as Integer) as String"
#define TSL_DECL_GET_ETHERNET_ADDRESS_COUNT "GetEthernetAddressCount() as Integer"
#define TSL_DECL_GENERATE_GUID "GenerateGUID(Formated as Boolean) as String"

#ifdef __cplusplus
}
#endif

#endif
