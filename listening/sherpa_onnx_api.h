/*
 * The types here carry data to and from the speech library through function pointers found by name
 * at run time. A caller fills one SherpaOnnxOfflineTtsConfig, gets an engine handle from the
 * create function and passes that handle to the rate, speaker count and generate functions. A
 * generated result goes back through the matching destroy function. The pointers are cast from
 * untyped addresses, so the compiler cannot notice a wrong field order, type or signature; it
 * would show only at run time, as bad values or a crash.
 */
#pragma once

// Our own declarations of the part of the sherpa-onnx 1.13.8 C interface the
// built-in voice calls, laid out as that release's header lays them out. The
// library is opened at run time, so nothing here is linked; later releases
// moved fields, which is why a library of another version is refused.

#include <cstdint>

extern "C" {

// Incomplete type: the program holds only pointers to it, so its size and content stay the
// library's concern.
struct SherpaOnnxOfflineTts;

struct SherpaOnnxOfflineTtsVitsModelConfig {
    const char* model;
    const char* lexicon;
    const char* tokens;
    const char* data_dir;
    float noise_scale;
    float noise_scale_w;
    float length_scale;
    const char* dict_dir;
};

struct SherpaOnnxOfflineTtsMatchaModelConfig {
    const char* acoustic_model;
    const char* vocoder;
    const char* lexicon;
    const char* tokens;
    const char* data_dir;
    float noise_scale;
    float length_scale;
    const char* dict_dir;
};

struct SherpaOnnxOfflineTtsKokoroModelConfig {
    const char* model;
    const char* voices;
    const char* tokens;
    const char* data_dir;
    float length_scale;
    const char* dict_dir;
    const char* lexicon;
    const char* lang;
};

struct SherpaOnnxOfflineTtsKittenModelConfig {
    const char* model;
    const char* voices;
    const char* tokens;
    const char* data_dir;
    float length_scale;
};

struct SherpaOnnxOfflineTtsZipVoiceModelConfig {
    const char* tokens;
    const char* encoder;
    const char* decoder;
    const char* vocoder;
    const char* data_dir;
    const char* lexicon;
    float feat_scale;
    float t_shift;
    float target_rms;
    float guidance_scale;
};

struct SherpaOnnxOfflineTtsPocketModelConfig {
    const char* lm_flow;
    const char* lm_main;
    const char* encoder;
    const char* decoder;
    const char* text_conditioner;
    const char* vocab_json;
    const char* token_scores_json;
    int32_t voice_embedding_cache_capacity;
};

// createSherpaVoice fills these seven paths by index from voiceModelFiles(), so the order of that
// list has to match its assignments.
struct SherpaOnnxOfflineTtsSupertonicModelConfig {
    const char* duration_predictor;
    const char* text_encoder;
    const char* vector_estimator;
    const char* vocoder;
    const char* tts_json;
    const char* unicode_indexer;
    const char* voice_style;
};

// The model kinds are held by value, one after another, so the size of each sets the offset of
// what follows. supertonic comes last: a field missing from vits or pocket would move it, even
// though those stay zeroed.
struct SherpaOnnxOfflineTtsModelConfig {
    SherpaOnnxOfflineTtsVitsModelConfig vits;
    int32_t num_threads;
    int32_t debug;
    const char* provider;
    SherpaOnnxOfflineTtsMatchaModelConfig matcha;
    SherpaOnnxOfflineTtsKokoroModelConfig kokoro;
    SherpaOnnxOfflineTtsKittenModelConfig kitten;
    SherpaOnnxOfflineTtsZipVoiceModelConfig zipvoice;
    SherpaOnnxOfflineTtsPocketModelConfig pocket;
    SherpaOnnxOfflineTtsSupertonicModelConfig supertonic;
};

struct SherpaOnnxOfflineTtsConfig {
    SherpaOnnxOfflineTtsModelConfig model;
    const char* rule_fsts;
    int32_t max_num_sentences;
    const char* rule_fars;
    float silence_scale;
};

// The samples belong to the library: copy the n floats out before calling the destroy function, as
// the pointer is dead afterwards.
struct SherpaOnnxGeneratedAudio {
    const float* samples;
    int32_t n;
    int32_t sample_rate;
};

using SherpaOnnxCreateOfflineTtsFn = const SherpaOnnxOfflineTts* (*)(const SherpaOnnxOfflineTtsConfig*);
using SherpaOnnxOfflineTtsSampleRateFn = int32_t (*)(const SherpaOnnxOfflineTts*);
using SherpaOnnxOfflineTtsNumSpeakersFn = int32_t (*)(const SherpaOnnxOfflineTts*);
using SherpaOnnxOfflineTtsGenerateFn = const SherpaOnnxGeneratedAudio* (*)(const SherpaOnnxOfflineTts*, const char*,
                                                                           int32_t, float);
using SherpaOnnxDestroyOfflineTtsGeneratedAudioFn = void (*)(const SherpaOnnxGeneratedAudio*);
using SherpaOnnxGetVersionStrFn = const char* (*)();

} // extern "C"
