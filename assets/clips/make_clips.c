/* Makes the film clips: 3 s of colour bars with a tone, as VP8/Vorbis WebM
 * and Theora/Vorbis Ogg, and a WebM cut off after 40 % of its bytes.
 * Deterministic: the muxers' random identifiers come from a seeded
 * generator and the WebM date is fixed.
 *
 *   make_clips OUTPUT_DIR */
#include <gst/gst.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Builds the pipeline from a launch description that must name a "mux" and an "out" element,
   points "out" at path, and plays it to the end; returns 0 on end-of-stream and 1 on a parse
   error, a pipeline error or a 60 s timeout. */
static int run(const char* description, const char* path, int webm) {
    GError* error = NULL;
    GstElement* pipeline = gst_parse_launch(description, &error);
    if (!pipeline || error) {
        fprintf(stderr, "make_clips: %s\n", error ? error->message : "no pipeline");
        return 1;
    }
    GstElement* mux = gst_bin_get_by_name(GST_BIN(pipeline), "mux");
    if (webm) {
        /* A fixed creation time keeps the WebM bytes the same from run to run. */
        GDateTime* when = g_date_time_new_utc(2010, 6, 1, 12, 0, 0);
        g_object_set(mux, "creation-time", when, "writing-app", "Velmora", NULL);
        g_date_time_unref(when);
    }
    gst_object_unref(mux);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    g_object_set(sink, "location", path, NULL);
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    /* A NULL message means the wait timed out, and that counts as a failure. */
    GstMessage* msg = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND, GST_MESSAGE_EOS | GST_MESSAGE_ERROR);
    int rc = 0;
    if (!msg || GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
        fprintf(stderr, "make_clips: %s failed\n", path);
        rc = 1;
    }
    if (msg) gst_message_unref(msg);
    gst_object_unref(bus);
    /* The pipeline is set back to NULL before the last unref so its elements stop and release the
       file. */
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return rc;
}

static int truncate_copy(const char* from, const char* to, double part) {
    gchar* data = NULL;
    gsize size = 0;
    if (!g_file_get_contents(from, &data, &size, NULL)) return 1;
    /* The length is truncated toward zero: 100000 bytes at 0.4 writes 40000. */
    gboolean ok = g_file_set_contents(to, data, (gssize)(size * part), NULL);
    g_free(data);
    return ok ? 0 : 1;
}

/* 90 frames at 30/1 make 3 s of video. */
#define VIDEO "videotestsrc num-buffers=90 pattern=smpte ! video/x-raw,width=320,height=240,framerate=30/1,format=I420 "
/* 130 buffers of 1024 samples at 44100 Hz give about 3.02 s; "mux." links the encoder into the
   muxer named mux. */
#define AUDIO "audiotestsrc num-buffers=130 samplesperbuffer=1024 freq=440 ! audio/x-raw,rate=44100,channels=1 ! audioconvert ! vorbisenc quality=0.1 ! queue ! mux. "

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: make_clips OUTPUT_DIR\n");
        return 2;
    }
    gst_init(NULL, NULL);
    g_random_set_seed(1010);
    gchar* webm = g_build_filename(argv[1], "bars.webm", NULL);
    gchar* ogv = g_build_filename(argv[1], "bars.ogv", NULL);
    gchar* cut = g_build_filename(argv[1], "bars-truncated.webm", NULL);
    int rc = run(VIDEO "! vp8enc threads=1 deadline=1 keyframe-max-dist=30 target-bitrate=400000 ! queue ! "
                 "webmmux name=mux ! filesink name=out " AUDIO, webm, 1);
    /* Reseeding before each clip makes each muxer's identifiers independent of the other run. */
    g_random_set_seed(2020);
    if (!rc) rc = run(VIDEO "! theoraenc bitrate=400 ! queue ! oggmux name=mux ! filesink name=out " AUDIO, ogv, 0);
    /* This step reads the bars.webm written above, so it runs only if both clips succeeded. */
    if (!rc) rc = truncate_copy(webm, cut, 0.4);
    g_free(webm);
    g_free(ogv);
    g_free(cut);
    return rc;
}
