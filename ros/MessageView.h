#pragma once
// What makes a view type (a message that serialises straight from data kept elsewhere)
// the same type on the wire as the ROS message it stands for: roscpp's message traits
// (md5sum, datatype, definition, a header), taken from that message. The view brings its
// own Serializer.
#include <ros/message_traits.h>

// Declares `View` a publishable stand-in for `Message` (at global scope).
#define DEPTHVIEW_MESSAGE_VIEW(View, Message)                                   \
    namespace ros {                                                              \
    namespace message_traits {                                                   \
    template <> struct IsMessage<View> : TrueType {};                            \
    template <> struct HasHeader<View> : TrueType {};                            \
    template <> struct MD5Sum<View> {                                            \
        static const char* value() { return MD5Sum<Message>::value(); }          \
        static const char* value(const View&) { return value(); }                \
    };                                                                           \
    template <> struct DataType<View> {                                          \
        static const char* value() { return DataType<Message>::value(); }        \
        static const char* value(const View&) { return value(); }                \
    };                                                                           \
    template <> struct Definition<View> {                                        \
        static const char* value() { return Definition<Message>::value(); }      \
        static const char* value(const View&) { return value(); }                \
    };                                                                           \
    }                                                                            \
    }
